// Search engines of the search box: each has a name, an icon and a URL (a
// script URL or a URL template) and turns a query into a result feed, or, for
// layout providers, names the sidebar layout that shows the results. The
// registry (search_providers.h) makes and owns them.
#ifndef VISTRAMA_CORE_CHANNELS_SEARCH_PROVIDER_H_
#define VISTRAMA_CORE_CHANNELS_SEARCH_PROVIDER_H_

#include <cstdint>
#include <memory>

#include "core/feeds/content_feed.h"
#include "core/foundation/string16.h"
#include "core/render/bitmap.h"
#include "core/render/ui_part.h"

namespace tesselo {

// Source kinds the registry gives the legacy family.
inline constexpr uint32_t kOpenSearchSourceKind = 14;
inline constexpr uint32_t kLayoutSearchSourceKind = 15;

// Main thread only. A provider observes its icon's bitmap while it loads.
class SearchProvider : public Bitmap::Delegate {
 public:
  // `icon_url` names an atlas part ("uiparts:name"); another URL, or a name
  // the atlas lacks, gives an empty icon.
  SearchProvider(const string16& name, const string16& icon_url);
  ~SearchProvider() override = default;

  SearchProvider(const SearchProvider&) = delete;
  SearchProvider& operator=(const SearchProvider&) = delete;

  // The finished icon bitmap becomes the whole icon.
  void OnBitmapLoaded(Bitmap* bitmap) override;
  void OnBitmapFailed(Bitmap* bitmap) override {}

  // The kind of source of the result feeds: 0 for script providers, 14 for
  // OpenSearch and 15 for layout providers.
  virtual uint32_t GetSourceKind() const = 0;
  virtual const string16& GetUrl() const = 0;
  virtual void SetUrl(const string16& url) = 0;
  // Empty except for layout providers.
  virtual string16 GetLayoutName() const { return string16(); }
  // A new, initialized feed of the results of `query`; the caller shares it.
  virtual ContentFeedPtr CreateResultFeed(const string16& query) = 0;

  // Copies `icon` and observes its bitmap while that still loads.
  void SetIcon(const UIPart& icon);
  // The URL with "{searchTerms}" set to the URL-escaped query, the
  // configuration's URL variables filled in, and every other braced
  // placeholder removed.
  string16 ExpandQuery(const string16& query) const;

  const string16& name() const { return name_; }
  void set_name(const string16& name) { name_ = name; }
  const UIPart& icon() const { return icon_; }

 private:
  string16 name_;
  UIPart icon_;
};

// Results come from a site script's feed ("jsfeed:" of the expanded URL).
class JavaScriptSearchProvider : public SearchProvider {
 public:
  JavaScriptSearchProvider(const string16& name, const string16& script_url,
                           const string16& icon_url);

  uint32_t GetSourceKind() const override { return 0; }
  const string16& GetUrl() const override { return scriptUrl_; }
  void SetUrl(const string16& url) override { scriptUrl_ = url; }
  ContentFeedPtr CreateResultFeed(const string16& query) override;

 private:
  string16 scriptUrl_;
};

// A provider with a URL template and a source kind given by its maker.
class LegacySearchProvider : public SearchProvider {
 public:
  LegacySearchProvider(uint32_t source_kind, const string16& name, const string16& icon_url,
                       const string16& url);

  uint32_t GetSourceKind() const override { return sourceKind_; }
  const string16& GetUrl() const override { return url_; }
  void SetUrl(const string16& url) override { url_ = url; }

 protected:
  uint32_t sourceKind_;
  string16 url_;
};

// Results are the RSS feed of the expanded URL template. The URL given at
// construction is kept, so that a URL written over it can be undone.
class OpenSearchProvider : public LegacySearchProvider {
 public:
  OpenSearchProvider(uint32_t source_kind, const string16& name, const string16& url,
                     const string16& icon_url);

  // Sets the kept URL and the current one.
  void SetUrl(const string16& url) override;
  ContentFeedPtr CreateResultFeed(const string16& query) override;

  // Back to the kept URL; the icon's bitmap is observed again.
  void ResetUrl();

 protected:
  string16 baseUrl_;
};

// Its searches open the sidebar layout of its name, with its URL.
class LayoutSearchProvider : public OpenSearchProvider {
 public:
  LayoutSearchProvider(uint32_t source_kind, const string16& name, const string16& url,
                       const string16& icon_url);

  string16 GetLayoutName() const override { return layoutName_; }

 private:
  string16 layoutName_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_CHANNELS_SEARCH_PROVIDER_H_
