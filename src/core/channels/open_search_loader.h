// Fetches an OpenSearch description document for a provider that waits for
// its name, URL template and icon, and fills the provider in when the
// description is usable.
#ifndef VISTRAMA_CORE_CHANNELS_OPEN_SEARCH_LOADER_H_
#define VISTRAMA_CORE_CHANNELS_OPEN_SEARCH_LOADER_H_

#include <cstddef>

#include "core/channels/search_provider.h"
#include "core/foundation/dom_node.h"
#include "core/foundation/http_request.h"
#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"

namespace tesselo {

// Main thread only. The owner deletes the loader from a posted task after the
// report, never inside it.
class OpenSearchLoader : public HttpRequest::Listener, public sigslot::has_slots<> {
 public:
  class OpenSearchLoaderListener {
   public:
    // Once, when the fetch ended; loaded() tells whether the provider was
    // filled in.
    virtual void OnOpenSearchLoaded(OpenSearchLoader* loader) = 0;

   protected:
    ~OpenSearchLoaderListener() = default;
  };

  // Bodies above this are not read as descriptions.
  static constexpr size_t kMaxDescriptionBytes = 256 * 1024;

  // Starts the GET of `description_url`. When no request can be made or
  // started nothing is ever reported. The provider is not owned and must
  // outlive the loader or be detached from it (Detach).
  OpenSearchLoader(const string16& description_url, bool make_default,
                   OpenSearchProvider* provider);
  ~OpenSearchLoader();

  OpenSearchLoader(const OpenSearchLoader&) = delete;
  OpenSearchLoader& operator=(const OpenSearchLoader&) = delete;

  // HttpRequest::Listener.
  void OnHttpRequestStateChanged(HttpRequest* request) override;

  // Not owned; null reports to no one.
  void SetListener(OpenSearchLoaderListener* listener) { listener_ = listener; }
  // Ends the fetch without a report and forgets the provider, so that the
  // loader touches nothing of its owner's any more.
  void Detach();

  bool loaded() const { return loaded_; }
  bool make_default() const { return makeDefault_; }
  OpenSearchProvider* provider() const { return provider_; }

  // Fills `provider` from the children of a description's root element when
  // they give a short name and an http(s) RSS URL template and image; true
  // then. Otherwise false and the provider is untouched.
  static bool ApplyDescription(const DomNodePtr& root, OpenSearchProvider* provider);

 private:
  void Finish(bool usable_response);

  bool loaded_ = false;
  OpenSearchLoaderListener* listener_ = nullptr;
  HttpRequest* request_ = nullptr;
  const bool makeDefault_;
  OpenSearchProvider* provider_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_CHANNELS_OPEN_SEARCH_LOADER_H_
