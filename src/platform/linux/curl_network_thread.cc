#include "platform/linux/curl_network_thread.h"

#include <curl/curl.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "core/foundation/build_info.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/thread_queue.h"
#include "core/foundation/utf.h"

// Transfers move from the main thread's Start (a command) to the network
// thread, which owns every curl handle and file descriptor, and end there
// either on their own (Done or Redirect posted) or on a Cancel command.
// Invariants:
// - curl handles and descriptors are touched only on the network thread;
//   `client` only on the main thread, where Cancel clears it, so an event
//   task that finds it null is dropped.
// - Events of one transfer are posted in order (Started, Data..., Done), and
//   the main queue runs tasks in posting order. Body bytes collect in
//   `pending` and one flush task is in flight at a time; Done is posted after
//   the last append, so its flush runs first.
// - A transfer never holds more than maxBodyBytes of body.

namespace tesselo {

class CurlTransfer : public std::enable_shared_from_this<CurlTransfer> {
 public:
  explicit CurlTransfer(CurlTransferSpec s) : spec(std::move(s)) {}

  const CurlTransferSpec spec;
  CurlTransferClient* client = nullptr;  // Main thread only.

  // Network thread only.
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  char error[CURL_ERROR_SIZE] = {};
  int fd = -1;
  bool headers_done = false;
  bool redirected = false;
  bool too_large = false;
  uint64_t received = 0;
  HeaderList headers;

  // Between the threads.
  std::mutex pending_mutex;
  std::string pending;        // Guarded by pending_mutex.
  bool flush_posted = false;  // Guarded by pending_mutex.
};

namespace {

constexpr size_t kFileChunkBytes = 64 * 1024;

bool EqualsIgnoreCaseAscii(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return i == a.size() && !b[i];
}

std::string TrimSpace(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return text.substr(begin, end - begin);
}

const std::string* FindHeader(const HeaderList& headers, const char* name) {
  for (const auto& header : headers) {
    if (EqualsIgnoreCaseAscii(header.first, name)) return &header.second;
  }
  return nullptr;
}

// The length the body will have as delivered: unknown when it is encoded
// (curl decodes it) or the header is not a plain decimal number.
int64_t ContentLength(const HeaderList& headers) {
  const std::string* encoding = FindHeader(headers, "Content-Encoding");
  if (encoding && !encoding->empty() && !EqualsIgnoreCaseAscii(*encoding, "identity")) return -1;
  if (FindHeader(headers, "Transfer-Encoding")) return -1;
  const std::string* length = FindHeader(headers, "Content-Length");
  if (!length || length->empty() || length->size() > 15) return -1;
  int64_t value = 0;
  for (const char c : *length) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool IsRedirectStatus(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void PostStarted(CurlTransfer* t, long status, HeaderList headers, int64_t length) {
  ThreadQueue::Main()->Post(
      [self = t->shared_from_this(), status, headers = std::move(headers), length]() mutable {
        if (self->client) self->client->OnTransferStarted(status, std::move(headers), length);
      });
}

void PostRedirect(CurlTransfer* t, long status, std::string location) {
  ThreadQueue::Main()->Post(
      [self = t->shared_from_this(), status, location = std::move(location)]() mutable {
        if (self->client) self->client->OnTransferRedirect(status, std::move(location));
      });
}

void PostDone(CurlTransfer* t, bool ok, std::string error) {
  ThreadQueue::Main()->Post([self = t->shared_from_this(), ok, error = std::move(error)]() mutable {
    if (self->client) self->client->OnTransferDone(ok, std::move(error));
  });
}

// False, keeping nothing, when the body would pass its bound.
bool AppendBody(CurlTransfer* t, const char* data, size_t length) {
  if (length == 0) return true;
  if (length > t->spec.maxBodyBytes - std::min(t->received, t->spec.maxBodyBytes)) {
    t->too_large = true;
    return false;
  }
  t->received += length;
  bool post = false;
  {
    std::lock_guard<std::mutex> lock(t->pending_mutex);
    t->pending.append(data, length);
    if (!t->flush_posted) post = t->flush_posted = true;
  }
  if (post) {
    ThreadQueue::Main()->Post([self = t->shared_from_this()] {
      std::string bytes;
      {
        std::lock_guard<std::mutex> lock(self->pending_mutex);
        bytes.swap(self->pending);
        self->flush_posted = false;
      }
      if (self->client && !bytes.empty()) self->client->OnTransferData(std::move(bytes));
    });
  }
  return true;
}

size_t OnHeaderLine(char* buffer, size_t size, size_t count, void* user_data) {
  auto* t = static_cast<CurlTransfer*>(user_data);
  const size_t length = size * count;
  if (t->headers_done) return length;  // Trailers of a chunked body.
  std::string line(buffer, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.empty()) {
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200) {  // An interim response; the real one follows.
      t->headers.clear();
      return length;
    }
    t->headers_done = true;
    const std::string* location = FindHeader(t->headers, "Location");
    if (IsRedirectStatus(status) && location && !location->empty()) {
      t->redirected = true;
      PostRedirect(t, status, *location);
      return 0;  // The redirect's body is not wanted: end the transfer here.
    }
    const int64_t content_length = ContentLength(t->headers);
    PostStarted(t, status, std::move(t->headers), content_length);
    t->headers.clear();
    return length;
  }
  if (line.compare(0, 5, "HTTP/") == 0) {
    t->headers.clear();
  } else if ((line[0] == ' ' || line[0] == '\t') && !t->headers.empty()) {
    t->headers.back().second += " " + TrimSpace(line);
  } else if (const size_t colon = line.find(':'); colon != std::string::npos) {
    t->headers.emplace_back(TrimSpace(line.substr(0, colon)), TrimSpace(line.substr(colon + 1)));
  }
  return length;
}

size_t OnBodyData(char* data, size_t size, size_t count, void* user_data) {
  auto* t = static_cast<CurlTransfer*>(user_data);
  const size_t length = size * count;
  return AppendBody(t, data, length) ? length : 0;
}

}  // namespace

CurlNetworkThread* CurlNetworkThread::Instance() {
  static CurlNetworkThread* const instance = new CurlNetworkThread();
  return instance;
}

CurlNetworkThread::CurlNetworkThread() {
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return;
  multi_ = curl_multi_init();
  if (!multi_) return;
  std::thread([this] { Run(); }).detach();
}

std::shared_ptr<CurlTransfer> CurlNetworkThread::Start(CurlTransferSpec spec,
                                                       CurlTransferClient* client) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto transfer = std::make_shared<CurlTransfer>(std::move(spec));
  transfer->client = client;
  if (!multi_) {
    PostDone(transfer.get(), false, "the network library did not start");
    return transfer;
  }
  Push({true, transfer});
  return transfer;
}

void CurlNetworkThread::Cancel(const std::shared_ptr<CurlTransfer>& transfer) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!transfer) return;
  transfer->client = nullptr;
  if (multi_) Push({false, transfer});
}

void CurlNetworkThread::Push(Command command) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    commands_.push_back(std::move(command));
  }
  curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void CurlNetworkThread::Run() {
  // A peer that closes while TLS writes must not end the process.
  sigset_t pipe_only;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, nullptr);
  CURLM* multi = static_cast<CURLM*>(multi_);
  for (;;) {
    std::vector<Command> commands;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      commands.swap(commands_);
    }
    for (const Command& command : commands) {
      if (command.start) {
        Begin(command.transfer);
      } else {
        End(command.transfer.get());
      }
    }
    ReadFiles();
    int running = 0;
    curl_multi_perform(multi, &running);
    CollectFinished();
    curl_multi_poll(multi, nullptr, 0, files_.empty() ? 1000 : 0, nullptr);
  }
}

void CurlNetworkThread::Begin(const std::shared_ptr<CurlTransfer>& transfer) {
  const bool begun = transfer->spec.isFile ? BeginFile(transfer) : BeginHttp(transfer);
  if (!begun) {
    End(transfer.get());
    PostDone(transfer.get(), false,
             transfer->error[0] ? transfer->error : "the transfer could not be set up");
  }
}

bool CurlNetworkThread::BeginHttp(const std::shared_ptr<CurlTransfer>& transfer) {
  CurlTransfer* t = transfer.get();
  const CurlTransferSpec& spec = t->spec;
  t->easy = curl_easy_init();
  if (!t->easy) return false;
  CURL* easy = t->easy;
  // Kept for the process: this thread outlives the static destructors.
  static const std::string* const user_agent =
      new std::string("Vistrama/" + Utf16ToUtf8(GetClientVersion()));
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->error);
  curl_easy_setopt(easy, CURLOPT_URL, spec.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // Redirects are decided on the main thread.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(easy, CURLOPT_USERAGENT, user_agent->c_str());
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, spec.connectTimeoutMs);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, spec.idleTimeoutSeconds);
  // A peer trickling a byte now and then passes the idle test for ever.
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, std::max(1L, spec.totalTimeoutMs));
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(std::min<uint64_t>(spec.maxBodyBytes, INT64_MAX)));
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeaderLine);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, t);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBodyData);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, t);
  curl_easy_setopt(easy, CURLOPT_PRIVATE, t);
  if (spec.method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (spec.hasBody) {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(spec.body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, spec.body.data());
    if (spec.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, spec.method.c_str());
  } else if (spec.method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, spec.method.c_str());
  }
  for (const std::string& line : spec.headerLines) {
    // curl sends "Name;" as a header with an empty value; "Name:" would
    // remove one of its own.
    std::string entry = line;
    if (entry.size() >= 2 && entry.compare(entry.size() - 2, 2, ": ") == 0) {
      entry.replace(entry.size() - 2, 2, ";");
    }
    curl_slist* list = curl_slist_append(t->header_list, entry.c_str());
    if (!list) return false;
    t->header_list = list;
  }
  curl_slist* list = curl_slist_append(t->header_list, "Expect:");
  if (!list) return false;
  t->header_list = list;
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->header_list);
  if (curl_multi_add_handle(static_cast<CURLM*>(multi_), easy) != CURLM_OK) return false;
  http_.push_back(transfer);
  return true;
}

bool CurlNetworkThread::BeginFile(const std::shared_ptr<CurlTransfer>& transfer) {
  CurlTransfer* t = transfer.get();
  // Non-blocking open so that a FIFO cannot stall the thread; only regular
  // files are read.
  t->fd = open(t->spec.url.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  struct stat info;
  if (t->fd < 0 || fstat(t->fd, &info) != 0) {
    snprintf(t->error, sizeof(t->error), "cannot open the file (errno %d)", errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    snprintf(t->error, sizeof(t->error), "not a regular file");
    return false;
  }
  if (static_cast<uint64_t>(info.st_size) > t->spec.maxBodyBytes) {
    snprintf(t->error, sizeof(t->error), "the file is too large");
    return false;
  }
  files_.push_back(transfer);
  PostStarted(t, 0, {}, info.st_size);
  return true;
}

void CurlNetworkThread::End(CurlTransfer* t) {
  if (t->easy) {
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), t->easy);
    curl_easy_cleanup(t->easy);
    t->easy = nullptr;
  }
  if (t->header_list) {
    curl_slist_free_all(t->header_list);
    t->header_list = nullptr;
  }
  if (t->fd >= 0) {
    close(t->fd);
    t->fd = -1;
  }
  auto drop = [t](std::vector<std::shared_ptr<CurlTransfer>>* list) {
    list->erase(
        std::remove_if(list->begin(), list->end(),
                       [t](const std::shared_ptr<CurlTransfer>& p) { return p.get() == t; }),
        list->end());
  };
  drop(&http_);
  drop(&files_);
}

void CurlNetworkThread::ReadFiles() {
  std::vector<std::shared_ptr<CurlTransfer>> files = files_;
  char buffer[kFileChunkBytes];
  for (const std::shared_ptr<CurlTransfer>& transfer : files) {
    CurlTransfer* t = transfer.get();
    const ssize_t n = read(t->fd, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n > 0 && AppendBody(t, buffer, static_cast<size_t>(n))) continue;
    const bool ok = n == 0;
    const std::string error = ok ? "" : t->too_large ? "the file grew too large" : "read failed";
    End(t);
    PostDone(t, ok, error);
  }
}

void CurlNetworkThread::CollectFinished() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(static_cast<CURLM*>(multi_), &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    CURL* easy = message->easy_handle;
    const CURLcode result = message->data.result;
    CurlTransfer* t = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &t);
    if (!t) continue;
    std::shared_ptr<CurlTransfer> keep = t->shared_from_this();
    std::string error = t->error[0] ? t->error : curl_easy_strerror(result);
    if (t->too_large) error = "the response is too large";
    End(t);
    if (t->redirected) continue;  // Ended on purpose; the redirect was posted.
    PostDone(t, result == CURLE_OK && !t->too_large, error);
  }
}

}  // namespace tesselo
