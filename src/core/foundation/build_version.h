// Facts of this build of the engine.
#ifndef VISTRAMA_CORE_FOUNDATION_BUILD_VERSION_H_
#define VISTRAMA_CORE_FOUNDATION_BUILD_VERSION_H_

namespace tesselo {

inline constexpr int kBuildVersionMajor = 1;
inline constexpr int kBuildVersionMinor = 12;
inline constexpr int kBuildVersionPatch = 3;
inline constexpr int kBuildRevision = 55472;

// major * 1,000,000 + minor * 1,000 + patch: 1012003.
inline constexpr int kBuildVersionNumber =
    kBuildVersionMajor * 1000000 + kBuildVersionMinor * 1000 + kBuildVersionPatch;

// major.minor.patch.revision.
inline constexpr char16_t kBuildVersionText[] = u"1.12.3.55472";

// The host generation this build is made for.
inline constexpr char16_t kBuildClientBrowser[] = u"ff5";

// The locale the build was made for.
inline constexpr char16_t kBuildLocale[] = u"en-US";

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_BUILD_VERSION_H_
