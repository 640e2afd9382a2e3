// vistrama-browser-host EXTENSION_DIR [SCRIPT]: plays the browser for the
// engine library. It loads EXTENSION_DIR/libs/libvistrama.so, reads its
// module record, registers its classes, contracts and categories, sends
// "profile-after-change" and plays the extension's helper component
// (scripted answers; every call printed). Then it runs SCRIPT's lines on its
// loop and prints what page script sees; last, it sends "quit-application".
// With --legacy it plays the previous browser generation for the older
// library instead: EXTENSION_DIR/libs/libvistramastub.so, its NSGetModule,
// the module's registration against the category manager, the manager made
// at "app-startup" and the context's DOM class-info registration.
// Exit status: 0; 1 without the library or its record; 2 for bad usage.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/browserhost/xpc_dom_host.h"
#include "host/browserhost/xpc_host.h"
#include "host/browserhost/xpc_module_host.h"
#include "host/gecko/tesselo_interfaces.h"
#include "host/xpc/xpc_legacy.h"
#include "platform/linux/main_loop_linux.h"

namespace tesselo {
namespace {

constexpr char kUsage[] = "usage: vistrama-browser-host [--legacy] EXTENSION_DIR [SCRIPT]\n";
constexpr char kUserAgent[] = "VistramaBrowserHost/1.0";

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t unit : text) {
    if (unit < 0x80) {
      out.push_back(static_cast<char>(unit));
    } else {
      // Printed as an escape: the script reads plain lines.
      char escape[8];
      std::snprintf(escape, sizeof(escape), "\\u%04x", static_cast<unsigned>(unit));
      out += escape;
    }
  }
  return out;
}

std::u16string Widen(const std::string& text) {
  // Script lines are ASCII; other bytes pass as Latin-1 units.
  std::u16string out;
  for (unsigned char byte : text) out.push_back(byte);
  return out;
}

std::string Code(nsresult code) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08x", static_cast<unsigned>(code));
  return text;
}

// The body of an HTTP GET of a loopback URL ("http://127.0.0.1:PORT/PATH");
// false when it cannot be had.
bool FetchLoopback(const std::string& url, std::string* body) {
  constexpr char kPrefix[] = "http://127.0.0.1:";
  if (url.rfind(kPrefix, 0) != 0) return false;
  const size_t port_start = sizeof(kPrefix) - 1;
  const size_t slash = url.find('/', port_start);
  const int port = std::atoi(url.substr(port_start, slash - port_start).c_str());
  const std::string path = slash == std::string::npos ? "/" : url.substr(slash);
  if (port <= 0 || port > 65535) return false;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string response;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
      char buffer[4096];
      ssize_t got = 0;
      while ((got = read(fd, buffer, sizeof(buffer))) > 0) response.append(buffer, got);
    }
  }
  close(fd);
  const size_t head_end = response.find("\r\n\r\n");
  if (response.rfind("HTTP/1.", 0) != 0 || head_end == std::string::npos) return false;
  if (response.compare(9, 3, "200") != 0) return false;
  *body = response.substr(head_end + 4);
  return true;
}

// The extension's helper component as this program plays it.
class HostJsHelper final : public XpcObject<IJsHelper> {
 public:
  explicit HostJsHelper(std::string extension) : extension_(std::move(extension)) {}

  nsresult GetExtensionPath(std::u16string* path) override {
    std::printf("helper GetExtensionPath\n");
    *path = Widen(extension_);
    return NS_OK;
  }
  nsresult GetSelectedWindow(nsIDOMDocument** document) override {
    std::printf("helper GetSelectedWindow\n");
    if (!selected) return NS_ERROR_FAILURE;
    *document = XpcPtr<nsIDOMDocument>(selected.get()).Forget();
    return NS_OK;
  }
  nsresult OpenUrl(const std::u16string& url, bool first, bool second) override {
    std::printf("helper OpenUrl %s %s %s\n", Narrow(url).c_str(), first ? "true" : "false",
                second ? "true" : "false");
    return NS_OK;
  }
  nsresult SetButtonState(nsIDOMWindow*, nsIDOMDocument*, const std::u16string& state) override {
    std::printf("helper SetButtonState %s\n", Narrow(state).c_str());
    return NS_OK;
  }
  nsresult LoadUrl(const std::u16string& url, uint64_t*) override {
    // This host loads no background pages.
    std::printf("helper LoadUrl %s\n", Narrow(url).c_str());
    return NS_ERROR_FAILURE;
  }
  nsresult ReleaseLoad(uint64_t handle) override {
    std::printf("helper ReleaseLoad %llu\n", static_cast<unsigned long long>(handle));
    return NS_OK;
  }
  nsresult IsLoadForWindow(uint64_t, nsIDOMDocument*, bool* result) override {
    *result = false;
    return NS_OK;
  }
  nsresult GetUserAgent(nsIDOMWindow*, std::u16string* user_agent) override {
    std::printf("helper GetUserAgent\n");
    *user_agent = Widen(kUserAgent);
    return NS_OK;
  }

  XpcPtr<nsIDOMDocument> selected;

 private:
  ~HostJsHelper() override = default;

  const std::string extension_;
};

// What page script sees of a result variant, as one word.
std::string Describe(nsIVariant* value) {
  if (value == nullptr) return "null";
  XpcDataType type = XpcDataType::kEmpty;
  value->GetDataType(&type);
  if (type == XpcDataType::kVoid || type == XpcDataType::kEmpty) return "void";
  if (type == XpcDataType::kInterface) {
    XpcPtr<nsISupports> object;
    value->GetAsInterface(object.Receive());
    XpcPtr<nsIVariant> inner = XpcQuery<nsIVariant>(object.get());
    if (inner && inner.get() != value) return Describe(inner.get());
    XpcDataType inner_type = XpcDataType::kEmpty;
    if (inner) inner->GetDataType(&inner_type);
    if (inner_type != XpcDataType::kInterface) {
      // The carrier answers its own scalar forms.
      std::u16string text;
      if (inner && XpcSucceeded(inner->GetAsString(&text))) return "\"" + Narrow(text) + "\"";
    }
    return "object";
  }
  std::u16string text;
  if (XpcSucceeded(value->GetAsString(&text))) {
    return type == XpcDataType::kWString ? "\"" + Narrow(text) + "\"" : Narrow(text);
  }
  double number = 0;
  if (XpcSucceeded(value->GetAsDouble(&number))) return std::to_string(number);
  return "value";
}

XpcPtr<nsIVariant> TextArray(const std::vector<std::string>& words) {
  std::vector<XpcPtr<XpcVariant>> kept;
  std::vector<nsIVariant*> elements;
  for (const std::string& word : words) {
    kept.push_back(XpcMake<XpcVariant>());
    kept.back()->SetAsString(Widen(word));
    elements.push_back(kept.back().get());
  }
  XpcPtr<XpcVariant> array = XpcMake<XpcVariant>();
  array->SetAsArray(elements);
  return XpcPtr<nsIVariant>(array.get());
}

std::string Arg(const std::vector<std::string>& words, size_t index) {
  if (index >= words.size() || words[index] == "-") return std::string();
  return words[index];
}

// The older generation's component registrar: remembers each class by id
// and contract and prints it.
class HostLegacyRegistrar final : public XpcObject<nsIComponentRegistrar> {
 public:
  nsresult RegisterComponent(const nsID& cid, const char* description,
                             const char* contract_id) override {
    std::printf("component %s %s\n", description, contract_id);
    classes.push_back({cid, contract_id});
    return NS_OK;
  }
  std::vector<std::pair<nsID, std::string>> classes;
};

// The name-space manager: prints each class registered for page script.
class HostLegacyNameSpace final : public XpcObject<nsIScriptNameSpaceManager> {
 public:
  nsresult RegisterDOMCIData(const char* name, void* constructor_function,
                             const nsID* prototype_interface, const nsID* const* interfaces,
                             uint32_t flags, bool has_class_interface,
                             const nsID* constructor_cid) override {
    size_t count = 0;
    while (interfaces != nullptr && interfaces[count] != nullptr) ++count;
    std::printf("domci-data %s constructor=%s prototype=%s interfaces=%zu flags=%u class=%s\n",
                name, constructor_function ? "set" : "none", prototype_interface ? "set" : "none",
                count, flags, has_class_interface ? "true" : "false");
    (void)constructor_cid;
    ++registered;
    return NS_OK;
  }
  int registered = 0;
};

// The value an interface variant holds when that is a variant of its own
// (an engine value), else `value` itself.
XpcPtr<nsIVariant> InnerVariant(nsIVariant* value) {
  XpcDataType type = XpcDataType::kEmpty;
  XpcPtr<nsISupports> object;
  if (value != nullptr && XpcSucceeded(value->GetDataType(&type)) &&
      type == XpcDataType::kInterface && XpcSucceeded(value->GetAsInterface(object.Receive()))) {
    if (XpcPtr<nsIVariant> inner = XpcQuery<nsIVariant>(object.get())) return inner;
  }
  return XpcPtr<nsIVariant>(value);
}

std::vector<XpcPtr<nsIVariant>> Elements(nsIVariant* value) {
  std::vector<XpcPtr<nsIVariant>> kept;
  std::vector<nsIVariant*> elements;
  XpcPtr<nsIVariant> inner = InnerVariant(value);
  if (!inner || XpcFailed(inner->GetAsArray(&elements))) return kept;
  for (nsIVariant* element : elements) {
    kept.emplace_back(element);
    if (element != nullptr) element->Release();
  }
  return kept;
}

// The URL of a principal, empty for none or one without a URI.
std::string PrincipalSpec(nsIPrincipal* principal) {
  XpcPtr<nsIURI> uri;
  std::string spec;
  if (principal == nullptr || XpcFailed(principal->GetURI(uri.Receive())) || !uri ||
      XpcFailed(uri->GetSpec(&spec)))
    return std::string();
  return spec;
}

// A page's window in the older generation: its document and its own
// principal, the page's URL.
class HostLegacyWindow final : public XpcObject<nsIDOMWindow, nsIScriptObjectPrincipal> {
 public:
  HostLegacyWindow(nsIDOMDocument* document, const std::string& url)
      : document_(document), principal_(XpcHost::MakePrincipal(url)) {}
  nsresult GetDocument(nsIDOMDocument** document) override {
    *document = XpcPtr<nsIDOMDocument>(document_.get()).Forget();
    return NS_OK;
  }
  nsresult GetScriptContext(XpcScriptContext** context) override {
    *context = nullptr;
    return NS_OK;
  }
  nsresult GetPrincipal(nsIPrincipal** principal) override {
    *principal = XpcPtr<nsIPrincipal>(principal_.get()).Forget();
    return NS_OK;
  }

 private:
  ~HostLegacyWindow() override = default;
  const XpcPtr<nsIDOMDocument> document_;
  const XpcPtr<nsIPrincipal> principal_;
};

// A page's script context over its window: every evaluation is printed with
// the principal it was given (`evaluate NAME principal=URL file=F line=N
// version=N`, "(system)" for a principal without a URI, "(none)" for none)
// and gives undefined; page script itself is not run here.
class HostLegacyScriptContext final : public XpcObject<nsIScriptContextLegacy> {
 public:
  // `run` plays the page's script for a text it knows.
  HostLegacyScriptContext(std::string name, nsIDOMWindow* window,
                          std::function<void(const std::u16string&)> run)
      : name_(std::move(name)), window_(window), run_(std::move(run)) {}
  nsresult GetGlobalObject(nsISupports** global) override {
    *global = XpcPtr<nsISupports>(static_cast<nsISupports*>(window_.get())).Forget();
    return NS_OK;
  }
  nsresult EvaluateString(const std::u16string& script, nsIPrincipal* principal, const char* file,
                          uint32_t line, uint32_t version, std::u16string* result,
                          bool* undefined) override {
    const std::string spec = PrincipalSpec(principal);
    std::printf("evaluate %s principal=%s file=%s line=%u version=%u\n", name_.c_str(),
                principal == nullptr ? "(none)"
                : spec.empty()       ? "(system)"
                                     : spec.c_str(),
                file != nullptr ? file : "(none)", line, version);
    if (run_) run_(script);
    result->clear();
    *undefined = true;
    return NS_OK;
  }

 private:
  ~HostLegacyScriptContext() override = default;
  const std::string name_;
  const XpcPtr<nsIDOMWindow> window_;
  const std::function<void(const std::u16string&)> run_;
};

// The older generation's context stack of raw script-engine contexts; the
// empty entries components push through the current interface are null
// entries of the same stack.
class HostLegacyStack final : public XpcObject<nsIJSContextStackLegacy, nsIJSContextStack> {
 public:
  nsresult Peek(XpcJsContext** context) override {
    *context = entries_.empty() ? nullptr : entries_.back();
    return NS_OK;
  }
  nsresult Push(XpcJsContext* context) override {
    entries_.push_back(context);
    return NS_OK;
  }
  nsresult Pop(XpcJsContext** context) override {
    if (entries_.empty()) return NS_ERROR_FAILURE;
    if (context != nullptr) *context = entries_.back();
    entries_.pop_back();
    return NS_OK;
  }
  nsresult Push(XpcScriptContext*) override { return Push(static_cast<XpcJsContext*>(nullptr)); }
  nsresult Pop(XpcScriptContext** context) override {
    if (context != nullptr) *context = nullptr;
    return Pop(static_cast<XpcJsContext**>(nullptr));
  }
  nsresult Peek(XpcScriptContext** context) override {
    *context = nullptr;
    return NS_OK;
  }

 private:
  ~HostLegacyStack() override = default;
  std::vector<XpcJsContext*> entries_;
};

// The older security manager: answers under the second of its two interface
// ids only; its subject is the principal the script line names, whatever is
// on top of the stack.
class HostLegacySecurity final : public XpcObject<nsIScriptSecurityManagerLegacy> {
 public:
  nsresult QueryInterface(const nsID& iid, void** result) override {
    if (iid.Equals(nsIScriptSecurityManagerLegacy::kIID)) {
      if (result != nullptr) *result = nullptr;
      return NS_ERROR_NO_INTERFACE;
    }
    if (result != nullptr && iid.Equals(nsIScriptSecurityManagerLegacy::kOtherIID)) {
      AddRef();
      *result = static_cast<nsIScriptSecurityManagerLegacy*>(this);
      return NS_OK;
    }
    return XpcObject<nsIScriptSecurityManagerLegacy>::QueryInterface(iid, result);
  }
  nsresult GetSubjectPrincipal(nsIPrincipal** principal) override {
    *principal = XpcHost::MakePrincipal(subject).Forget();
    return NS_OK;
  }
  nsresult GetSystemPrincipal(nsIPrincipal** principal) override {
    *principal = XpcHost::MakePrincipal(std::string()).Forget();
    return NS_OK;
  }
  std::string subject;

 private:
  ~HostLegacySecurity() override = default;
};

// A page of the older generation: its window and script context, and the
// raw context the stack holds while its script runs.
struct HostLegacyPage {
  std::string url;
  XpcPtr<HostLegacyWindow> window;
  XpcPtr<HostLegacyScriptContext> script;
  XpcJsContext js;
};

class BrowserHost {
 public:
  BrowserHost(const std::string& extension) : host_(&loop_) {
    helper_ = XpcMake<HostJsHelper>(extension);
    host_.RegisterService(kJsHelperContract, static_cast<IJsHelper*>(helper_.get()));
  }

  // Registers the module's classes, contracts and categories, then makes
  // the services of "profile-after-change" and sends the topic.
  void Register(const XpcModule& module) {
    const auto services = StartXpcModule(
        &host_, module, [](const std::string& line) { std::printf("%s\n", line.c_str()); });
    auto manager = services.find(kTesseloManagerContract);
    if (manager != services.end()) manager_ = XpcQuery<ITesseloManager>(manager->second.get());
    Drain();
  }

  // The older generation: registers the module's components, runs their
  // registration, makes the "app-startup" services and registers the DOM
  // classes of "JavaScript DOM class".
  void RegisterLegacy(nsIModule* module, const std::string& location) {
    legacyModule_ = module;
    libraryPath_ = location;
    // The older stack and security manager in place of the current ones.
    legacyStack_ = XpcMake<HostLegacyStack>();
    host_.RegisterService(kXpcScriptContextStackContract,
                          static_cast<nsIJSContextStackLegacy*>(legacyStack_.get()));
    legacySecurity_ = XpcMake<HostLegacySecurity>();
    host_.RegisterService(kXpcScriptSecurityManagerContract,
                          static_cast<nsIScriptSecurityManagerLegacy*>(legacySecurity_.get()));
    registrar_ = XpcMake<HostLegacyRegistrar>();
    nameSpace_ = XpcMake<HostLegacyNameSpace>();
    const nsresult registered = module->RegisterSelf(registrar_.get(), location.c_str());
    std::printf("register %s\n", Code(registered).c_str());
    for (const auto& [cid, contract] : registrar_->classes) {
      const nsID id = cid;
      XpcPtr<nsIModule> kept(module);
      host_.RegisterClass(contract, [kept, id]() {
        XpcPtr<nsISupports> object;
        if (XpcFailed(kept->CreateInstance(id, nullptr, nsISupports::kIID, object.ReceiveVoid())))
          object.reset();
        return object;
      });
    }
    for (const std::string& line : host_.category_lines())
      std::printf("category %s\n", line.c_str());
    XpcPtr<nsICategoryManager> categories =
        XpcGetService<nsICategoryManager>(kXpcCategoryManagerContract);
    std::string value;
    if (categories &&
        XpcSucceeded(categories->GetCategoryEntry("app-startup", "TesseloManager", &value)) &&
        value.rfind("service,", 0) == 0) {
      const std::string contract = value.substr(8);
      XpcPtr<nsISupports> service = XpcCreateInstance<nsISupports>(contract.c_str());
      std::printf("service %s %s\n", contract.c_str(), service ? "made" : "refused");
      if (service) {
        host_.RegisterService(contract, service.get());
        manager_ = XpcQuery<ITesseloManager>(service.get());
      }
    }
    if (categories && XpcSucceeded(categories->GetCategoryEntry("JavaScript DOM class",
                                                                "TesseloContext", &value))) {
      extension_ = XpcCreateInstance<nsIDOMCIExtension>(value.c_str());
      RegisterDomClass("TesseloContext");
    }
    std::printf("topic app-startup\n");
    host_.NotifyObservers("app-startup");
    std::printf("topic profile-after-change\n");
    host_.NotifyObservers("profile-after-change");
    Drain();
  }

  void RunScript(std::istream& script) {
    ForEachScriptLine(script, [this](const std::vector<std::string>& words) {
      Run(words);
      Drain();
    });
  }

  void Quit() {
    std::printf("topic quit-application\n");
    host_.NotifyObservers("quit-application");
    Drain();
    std::printf("quit timers=%zu watches=%zu\n", host_.live_timers(), host_.live_watches());
    std::fflush(stdout);
  }

 private:
  void Drain() {
    for (int pass = 0; pass < 8; ++pass) loop_.RunOnce(0);
  }

  nsIDOMDocument* Page(const std::string& name) {
    auto found = pages_.find(name);
    if (found == pages_.end()) {
      std::printf("error: no page %s\n", name.c_str());
      return nullptr;
    }
    return found->second.get();
  }

  // Asks the DOM class-info extension to register `name`.
  void RegisterDomClass(const std::string& name) {
    if (!extension_) {
      std::printf("error: no DOM class-info extension\n");
      return;
    }
    const int before = nameSpace_->registered;
    const nsresult rc = extension_->RegisterDOMCI(name.c_str(), nameSpace_.get());
    std::printf("domci %s %s registered=%d\n", name.empty() ? "-" : name.c_str(), Code(rc).c_str(),
                nameSpace_->registered - before);
  }

  void Run(const std::vector<std::string>& words) {
    const std::string& command = words[0];
    if (command == "domci" && words.size() == 2) {
      RegisterDomClass(Arg(words, 1));
    } else if (command == "register-without-category-manager" && legacyModule_) {
      // The browser's category manager gone: the registration must fail
      // and add nothing.
      host_.RegisterService(kXpcCategoryManagerContract, nullptr);
      const size_t before = host_.category_lines().size();
      XpcPtr<HostLegacyRegistrar> registrar = XpcMake<HostLegacyRegistrar>();
      const nsresult rc = legacyModule_->RegisterSelf(registrar.get(), "");
      std::printf("register %s categories=%zu\n", Code(rc).c_str(),
                  host_.category_lines().size() - before);
    } else if (command == "page" && words.size() >= 3) {
      AddPage(words);
    } else if (command == "remove" && words.size() == 2) {
      nsIDOMDocument* document = Page(words[1]);
      if (document == nullptr || !manager_) return;
      const nsresult rc = manager_->RemovePage(document);
      std::printf("remove %s %s listeners=%zu\n", words[1].c_str(), Code(rc).c_str(),
                  XpcHostListenerCount(document));
    } else if ((command == "hover" || command == "leave") && words.size() == 3) {
      nsIDOMDocument* document = Page(words[1]);
      if (document == nullptr) return;
      XpcPtr<nsIDOMNode> node = FindXpcHostElement(document, words[2]);
      XpcPtr<nsIDOMEventTarget> target = XpcQuery<nsIDOMEventTarget>(node.get());
      const std::vector<nsresult> results = FireXpcHostMouseEvent(
          document, command == "hover" ? u"mouseover" : u"mouseout", target.get(), 0, 0, 0, 0);
      std::string codes;
      for (nsresult rc : results) codes += " " + Code(rc);
      std::printf("%s %s %s%s\n", command.c_str(), words[1].c_str(), words[2].c_str(),
                  codes.c_str());
    } else if (command == "select" && words.size() == 2) {
      helper_->selected = Page(words[1]);
      std::printf("select %s\n", words[1].c_str());
    } else if (command == "launch-selected" && manager_) {
      std::printf("launch-selected %s\n", Code(manager_->LaunchSelectedPage()).c_str());
    } else if (command == "disable" && manager_) {
      std::printf("disable %s\n", Code(manager_->OnDisable()).c_str());
    } else if (command == "uninstall" && manager_) {
      std::printf("uninstall %s\n", Code(manager_->OnUninstall()).c_str());
    } else if (command == "topic" && words.size() == 2) {
      std::printf("topic %s\n", words[1].c_str());
      host_.NotifyObservers(words[1].c_str());
    } else if (command == "context" && words.size() >= 4) {
      Context(words);
    } else if (command == "entry14" && words.size() == 2 && legacyModule_) {
      CallEntry14(words[1]);
    } else if (command == "timers") {
      std::printf("timers %s\n", host_.live_timers() > 0 ? "armed" : "none");
    } else if (command == "env" && words.size() == 2) {
      const char* value = std::getenv(words[1].c_str());
      std::printf("env %s %s\n", words[1].c_str(), value != nullptr ? value : "(unset)");
    } else if (command == "wait") {
      Drain();
      std::printf("wait\n");
    } else {
      std::printf("error: bad line:");
      for (const std::string& word : words) std::printf(" %s", word.c_str());
      std::printf("\n");
    }
  }

  // page NAME SOURCE [xml]: SOURCE is an HTML file or a loopback URL.
  void AddPage(const std::vector<std::string>& words) {
    const std::string& source = words[2];
    const bool html = !(words.size() > 3 && words[3] == "xml");
    std::string text;
    std::string url = source;
    if (source.rfind("http://", 0) == 0) {
      if (!FetchLoopback(source, &text)) {
        std::printf("error: cannot fetch %s\n", source.c_str());
        return;
      }
    } else {
      std::ifstream file(source, std::ios::binary);
      if (!file) {
        std::printf("error: cannot read %s\n", source.c_str());
        return;
      }
      std::ostringstream all;
      all << file.rdbuf();
      text = all.str();
      url = "file://" + source;
    }
    // A name given again is the same document added again.
    XpcPtr<nsIDOMDocument>& document = pages_[words[1]];
    if (!document) document = MakeXpcHostDocument(text, url, html);
    if (!document || !manager_) {
      std::printf("error: no document for %s\n", words[1].c_str());
      return;
    }
    // Each page in a window of its own, the document's default view, whose
    // script context a bound context takes.
    XpcPtr<XpcHostWindow>& window = windows_[words[1]];
    if (!window) window = XpcMake<XpcHostWindow>();
    window->SetDocument(document.get());
    if (legacyModule_ && legacyPages_.count(words[1]) == 0) {
      HostLegacyPage& page = legacyPages_[words[1]];
      page.url = url;
      page.window = XpcMake<HostLegacyWindow>(document.get(), url);
      page.script = XpcMake<HostLegacyScriptContext>(
          words[1], static_cast<nsIDOMWindow*>(page.window.get()),
          [this, name = words[1]](const std::u16string& text) { RunLegacyPageScript(name, text); });
      page.js = {
          kXpcJsOptionPrivateIsNsISupports,
          static_cast<nsISupports*>(static_cast<nsIScriptContextLegacy*>(page.script.get()))};
    }
    const nsresult rc = manager_->AddPage(window.get(), document.get());
    std::printf("page %s %s listeners=%zu\n", words[1].c_str(), Code(rc).c_str(),
                XpcHostListenerCount(document.get()));
  }

  // In legacy mode, what is on the older stack while CALLER calls from page
  // NAME: a URL is the page's own script (its script context on top); "-"
  // the browser's own code (an entry that is no page's); "none" nothing. The
  // security manager names CALLER's URL, or the page's for "-" and "none",
  // as one that reports whatever ran last would. False for no such page.
  bool PushLegacyCaller(const std::string& name, const std::string& caller) {
    auto found = legacyPages_.find(name);
    if (found == legacyPages_.end()) {
      std::printf("error: no page %s\n", name.c_str());
      return false;
    }
    HostLegacyPage& page = found->second;
    const bool page_script = caller != "-" && caller != "none";
    legacySecurity_->subject = page_script ? caller : page.url;
    static XpcJsContext browser_code;  // options without the flag
    if (page_script) {
      legacyStack_->Push(&page.js);
    } else if (caller == "-") {
      legacyStack_->Push(&browser_code);
    }
    return true;
  }
  void PopLegacyCaller(const std::string& caller) {
    if (caller != "none") legacyStack_->Pop(static_cast<XpcJsContext**>(nullptr));
    legacySecurity_->subject.clear();
  }

  // The page's script for a text the host knows: the older library's call
  // script, played as page script runs it (a context bound to the page, the
  // triple from object 0, the function applied, its result handed back,
  // `call NAME applied|refused`). Any other text runs nothing.
  void RunLegacyPageScript(const std::string& name, const std::u16string& text) {
    if (text != kXpcLegacyCallScript) return;
    HostLegacyPage& page = legacyPages_[name];
    legacyStack_->Push(&page.js);
    XpcPtr<ITesseloContext> c = XpcCreateInstance<ITesseloContext>(kTesseloContextContract);
    XpcPtr<XpcVariant> zero = XpcMake<XpcVariant>();
    zero->SetAsInt32(0);
    XpcPtr<nsIVariant> a;
    XpcPtr<nsIVariant> result;
    bool applied = false;
    if (c && XpcSucceeded(c->Invoke(zero.get(), u"get", nullptr, a.Receive()))) {
      const std::vector<XpcPtr<nsIVariant>> triple = Elements(a.get());
      XpcPtr<nsISupports> object;
      XpcPtr<nsIXpcScriptFunction> function;
      if (triple.size() == 3 && triple[0] &&
          XpcSucceeded(triple[0]->GetAsInterface(object.Receive())))
        function = XpcQuery<nsIXpcScriptFunction>(object.get());
      if (function) {
        const std::vector<XpcPtr<nsIVariant>> args = Elements(triple[2].get());
        std::vector<nsIVariant*> raw;
        for (const XpcPtr<nsIVariant>& arg : args) raw.push_back(arg.get());
        applied = XpcSucceeded(function->Call(triple[1].get(), raw, result.Receive()));
      }
      if (applied) {
        // As the in-memory page script hands it: the result in a one-element
        // array.
        XpcPtr<XpcVariant> given = XpcMake<XpcVariant>();
        given->SetAsArray({result.get()});
        XpcPtr<nsIVariant> ignored;
        c->Invoke(zero.get(), u"set", given.get(), ignored.Receive());
      }
    }
    legacyStack_->Pop(static_cast<XpcJsContext**>(nullptr));
    std::printf("call %s %s\n", name.c_str(), applied ? "applied" : "refused");
  }

  // entry14 NAME|none: entry 14 of the library's table called with null and
  // with a pointer, page NAME's script calling or none.
  void CallEntry14(const std::string& name) {
    // Read by position, as the embedding plug-in reads the table.
    void* handle = dlopen(libraryPath_.c_str(), RTLD_NOW | RTLD_NOLOAD);
    auto* const* table = handle != nullptr
                             ? static_cast<void* const*>(dlsym(handle, "g_vistrama_functions"))
                             : nullptr;
    auto entry = table != nullptr ? reinterpret_cast<void (*)(void*)>(table[14]) : nullptr;
    if (handle != nullptr) dlclose(handle);
    if (entry == nullptr) {
      std::printf("entry14 %s null\n", name.c_str());
      return;
    }
    auto found = legacyPages_.find(name);
    const std::string caller = found != legacyPages_.end() ? found->second.url : "none";
    if (name != "none" && !PushLegacyCaller(name, caller)) return;
    int argument = 14;
    entry(nullptr);
    entry(&argument);
    if (name != "none") PopLegacyCaller(caller);
    std::printf("entry14 %s called argument=%d\n", name.c_str(), argument);
  }

  // context NAME CALLER OP ARGS...: a new context bound to the page, called
  // by a script at CALLER ("-": the browser's own code, "none": no script).
  // In legacy mode the context binds itself to the page whose script is on
  // the stack, so CALLER "none" leaves it unbound.
  void Context(const std::vector<std::string>& words) {
    nsIDOMDocument* document = Page(words[1]);
    if (document == nullptr) return;
    const std::string& caller = words[2];
    if (legacyModule_ && !PushLegacyCaller(words[1], caller)) return;
    XpcPtr<ITesseloContext> context = XpcCreateInstance<ITesseloContext>(kTesseloContextContract);
    if (!context) {
      if (legacyModule_) PopLegacyCaller(caller);
      std::printf("error: no context\n");
      return;
    }
    if (!legacyModule_) context->SetDocument(document);
    host_.SetCallingScript(caller != "none", Arg(words, 2));
    const std::string& op = words[3];
    std::string shown;
    nsresult rc = NS_ERROR_FAILURE;
    if (op == "version") {
      std::u16string version;
      rc = context->GetVersion(&version);
      shown = Narrow(version);
    } else if (op == "getpref") {
      std::u16string value;
      rc = context->GetPref(Widen(Arg(words, 4)), &value);
      shown = "\"" + Narrow(value) + "\"";
    } else if (op == "setpref") {
      rc = context->SetPref(Widen(Arg(words, 4)), Widen(Arg(words, 5)));
    } else if (op == "launch") {
      rc = context->Launch(Widen(Arg(words, 4)), Widen(Arg(words, 5)), Widen(Arg(words, 6)));
    } else if (op == "getobject") {
      XpcPtr<nsIVariant> value;
      rc = context->GetObject(Widen(Arg(words, 4)), value.Receive());
      shown = Describe(value.get());
    } else if (op == "invoke" && words.size() >= 6) {
      // invoke OBJECT METHOD ARGS...: the object by name, "0" the holder.
      XpcPtr<nsIVariant> id;
      if (words[4] == "0") {
        XpcPtr<XpcVariant> zero = XpcMake<XpcVariant>();
        zero->SetAsInt32(0);
        id = XpcPtr<nsIVariant>(zero.get());
      } else {
        context->GetObject(Widen(words[4]), id.Receive());
      }
      XpcPtr<nsIVariant> result;
      rc =
          context->Invoke(id.get(), Widen(words[5]),
                          TextArray(std::vector<std::string>(words.begin() + 6, words.end())).get(),
                          result.Receive());
      shown = Describe(result.get());
    }
    host_.SetCallingScript(false, std::string());
    if (legacyModule_) PopLegacyCaller(caller);
    std::printf("context %s %s %s%s%s\n", words[1].c_str(), op.c_str(), Code(rc).c_str(),
                shown.empty() ? "" : " ", shown.c_str());
  }

  MainLoopLinux loop_;
  XpcHost host_;
  XpcPtr<HostJsHelper> helper_;
  XpcPtr<ITesseloManager> manager_;
  XpcPtr<nsIModule> legacyModule_;
  XpcPtr<HostLegacyRegistrar> registrar_;
  XpcPtr<HostLegacyNameSpace> nameSpace_;
  XpcPtr<nsIDOMCIExtension> extension_;
  std::string libraryPath_;
  XpcPtr<HostLegacyStack> legacyStack_;
  XpcPtr<HostLegacySecurity> legacySecurity_;
  std::map<std::string, HostLegacyPage> legacyPages_;
  std::map<std::string, XpcPtr<nsIDOMDocument>> pages_;
  std::map<std::string, XpcPtr<XpcHostWindow>> windows_;
};

int Main(int argc, char** argv) {
  const bool legacy = argc > 1 && std::strcmp(argv[1], "--legacy") == 0;
  if (legacy) {
    --argc;
    ++argv;
  }
  if (argc < 2 || argc > 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::ifstream script;
  if (argc == 3) {
    script.open(argv[2]);
    if (!script) {
      std::fprintf(stderr, "vistrama-browser-host: cannot read %s\n%s", argv[2], kUsage);
      return 2;
    }
  }
  const std::string extension = argv[1];
  std::string error;
  if (legacy) {
    XpcPtr<nsIModule> module =
        LoadXpcLegacyModuleLibrary(extension + "/libs/libvistramastub.so", &error);
    if (!module) {
      std::fprintf(stderr, "vistrama-browser-host: %s\n", error.c_str());
      return 1;
    }
    BrowserHost host(extension);
    host.RegisterLegacy(module.get(), extension + "/libs/libvistramastub.so");
    module.reset();
    if (script.is_open()) host.RunScript(script);
    host.Quit();
    return 0;
  }
  const XpcModule* module = LoadXpcModuleLibrary(extension + "/libs/libvistrama.so", &error);
  if (module == nullptr) {
    std::fprintf(stderr, "vistrama-browser-host: %s\n", error.c_str());
    return 1;
  }
  {
    BrowserHost host(extension);
    host.Register(*module);
    if (script.is_open()) host.RunScript(script);
    host.Quit();
  }
  return 0;
}

}  // namespace
}  // namespace tesselo

int main(int argc, char** argv) { return tesselo::Main(argc, argv); }
