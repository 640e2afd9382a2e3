// What the page-cell tests share: one Xvfb for the whole program (GTK opens
// its display once per process, so every test of the program uses the same
// one), the host's loop with GLib's context merged into it, a loopback server
// of pages, and a capture of standard error.
#ifndef VISTRAMA_TESTS_PLATFORM_WEBKIT_WEBKIT_TEST_SUPPORT_H_
#define VISTRAMA_TESTS_PLATFORM_WEBKIT_WEBKIT_TEST_SUPPORT_H_

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/foundation/thread_queue.h"
#include "platform/linux/main_loop_linux.h"
#include "platform/linux/webkit/glib_main_context_merge.h"
#include "platform/linux/webkit/webkit_window.h"
#include "support/loopback_http_server.h"
#include "support/patience.h"
#include "support/temp_dir.h"

namespace tesselo::testing_support {

// The program's display, started by WebKitXvfbEnvironment; empty when it
// could not start.
std::string& WebKitTestDisplay();

// The host's loop and GLib merged into it, and pages served by path (a
// path not in `pages_` is 404).
class WebKitLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(WebKitTestDisplay().empty()) << "no Xvfb";
    loop_ = std::make_unique<MainLoopLinux>();
    loop_->RunOnce(0.0);
    ASSERT_TRUE(EnsureGtkStarted());
    ASSERT_TRUE(GlibMainContextMerge::Get()->MergeInto(loop_.get()));
    server_ = std::make_unique<LoopbackHttpServer>(
        [this](const LoopbackHttpServer::Request& request) { return Serve(request); });
    ASSERT_TRUE(server_->Start());
  }

  void TearDown() override {
    // Whatever the page still sends is let through before the loop goes.
    Drain();
    if (server_) server_->Stop();
    GlibMainContextMerge::Get()->Unmerge();
    loop_.reset();
  }

  bool RunUntil(const std::function<bool()>& done) {
    return loop_->RunUntil(done, kPatienceSeconds);
  }

  // Lets every task already posted run.
  void Drain() {
    if (!loop_) return;
    bool ran = false;
    ThreadQueue::Main()->Post([&ran] { ran = true; });
    loop_->RunUntil([&ran] { return ran; }, kPatienceSeconds);
  }

  void AddPage(const std::string& path, const std::string& html) {
    std::lock_guard<std::mutex> lock(pagesMutex_);
    pages_[path] = LoopbackHttpServer::Response::Text(200, html);
    pages_[path].headers = {{"Content-Type", "text/html; charset=utf-8"}};
  }
  void AddRedirect(const std::string& path, const std::string& to) {
    std::lock_guard<std::mutex> lock(pagesMutex_);
    pages_[path] = LoopbackHttpServer::Response::Redirect(302, server_->Url(to));
  }
  void SetResponse(const std::string& path, LoopbackHttpServer::Response response) {
    std::lock_guard<std::mutex> lock(pagesMutex_);
    pages_[path] = std::move(response);
  }
  std::string Url(const std::string& path) const { return server_->Url(path); }

  std::unique_ptr<MainLoopLinux> loop_;
  std::unique_ptr<LoopbackHttpServer> server_;

 private:
  LoopbackHttpServer::Response Serve(const LoopbackHttpServer::Request& request) {
    std::lock_guard<std::mutex> lock(pagesMutex_);
    auto found = pages_.find(request.target);
    if (found == pages_.end()) return LoopbackHttpServer::Response::NotFound();
    return found->second;
  }

  std::mutex pagesMutex_;
  std::map<std::string, LoopbackHttpServer::Response> pages_;
};

// Standard error goes to a file while it lives; Text reads what came so far.
class StderrCapture {
 public:
  StderrCapture() {
    path_ = ::testing::TempDir() + "/webkit_stderr_" + std::to_string(getpid()) + ".txt";
    fflush(stderr);
    saved_ = dup(2);
    const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
      dup2(fd, 2);
      close(fd);
    }
  }
  ~StderrCapture() {
    fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, 2);
      close(saved_);
    }
    unlink(path_.c_str());
  }
  std::string Text() const {
    fflush(stderr);
    std::string text;
    if (FILE* file = fopen(path_.c_str(), "rb")) {
      char buffer[4096];
      size_t got;
      while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0) text.append(buffer, got);
      fclose(file);
    }
    return text;
  }

 private:
  std::string path_;
  int saved_ = -1;
};

}  // namespace tesselo::testing_support

#endif  // VISTRAMA_TESTS_PLATFORM_WEBKIT_WEBKIT_TEST_SUPPORT_H_
