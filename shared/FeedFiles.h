// The files the feed tool keeps in a door folder beside the news files; the door's folder check looks
// at them too.
#pragma once

namespace nd::feedfiles {

inline constexpr const char* kStateFileName = "newsdawn-feeds.state";         // each feed's last reading
inline constexpr const char* kArticleCacheName = "newsdawn-feeds.articles";   // full-text stories' articles
inline constexpr const char* kOldLockFileName = ".newsdawn-feeds.lock";       // earlier versions' lock

}  // namespace nd::feedfiles
