/*
 * Puts a function of this program behind each curl_* name it uses and forwards the call through a
 * table of pointers looked up in the shared library. The first call fills the table; later calls
 * reuse it. One problem text in the table decides for all functions at once: while it is empty
 * they forward, otherwise they answer with an error code, a fixed text, null or nothing, so
 * callers see a failed curl call. Setting an option takes one more step, because a variable
 * argument list cannot be handed on as it is.
 */
#include "feeds/fetch/CurlLibrary.h"

// The definitions below are the functions themselves, not the header's type-checking macros.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>

namespace nd::feeds {

namespace {

constexpr const char* kLibrary = "libcurl.so.4";

// The pointer types come from curl.h's own declarations, so the compiler checks the wrappers'
// calls against them. An empty problem means every pointer is set; otherwise some are null, and
// none may be called before Loaded() has said yes.
struct Api {
  std::string problem;
  decltype(&curl_global_init) globalInit = nullptr;
  decltype(&curl_version_info) versionInfo = nullptr;
  decltype(&curl_easy_init) easyInit = nullptr;
  decltype(&curl_easy_setopt) easySetopt = nullptr;
  decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
  decltype(&curl_easy_cleanup) easyCleanup = nullptr;
  decltype(&curl_easy_strerror) easyStrerror = nullptr;
  decltype(&curl_multi_init) multiInit = nullptr;
  decltype(&curl_multi_setopt) multiSetopt = nullptr;
  decltype(&curl_multi_add_handle) multiAddHandle = nullptr;
  decltype(&curl_multi_remove_handle) multiRemoveHandle = nullptr;
  decltype(&curl_multi_perform) multiPerform = nullptr;
  decltype(&curl_multi_info_read) multiInfoRead = nullptr;
  decltype(&curl_multi_poll) multiPoll = nullptr;
  decltype(&curl_multi_cleanup) multiCleanup = nullptr;
  decltype(&curl_slist_append) slistAppend = nullptr;
  decltype(&curl_slist_free_all) slistFreeAll = nullptr;
};

template <typename Function>
void Find(void* library, const char* name, Function& function, std::string& problem) {
  // Looking in this handle finds libcurl's own function; a search of the whole program could find
  // the wrapper of the same name below, which would then call itself.
  function = reinterpret_cast<Function>(dlsym(library, name));
  // The first missing name is kept and later ones do not replace it. One is enough to turn the
  // whole library down, even if that function would not have been needed.
  if (!function && problem.empty()) problem = std::string(kLibrary) + " has no " + name;
}

// Loaded once, for the whole run; never unloaded (libcurl's global state lives until the exit).
const Api& Curl() {
  static const Api api = [] {
    Api a;
    // RTLD_NOW resolves the library's symbols here, so a broken installation shows up as a load
    // problem and not in the middle of a transfer.
    void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* why = dlerror();
      a.problem = std::string(kLibrary) + " cannot be loaded (" + (why ? why : "unknown error") + ")";
      return a;
    }
    // A function added to the table needs a lookup here too: without one its pointer stays null
    // while the problem stays empty, and its wrapper would call null.
    Find(library, "curl_global_init", a.globalInit, a.problem);
    Find(library, "curl_version_info", a.versionInfo, a.problem);
    Find(library, "curl_easy_init", a.easyInit, a.problem);
    Find(library, "curl_easy_setopt", a.easySetopt, a.problem);
    Find(library, "curl_easy_getinfo", a.easyGetinfo, a.problem);
    Find(library, "curl_easy_cleanup", a.easyCleanup, a.problem);
    Find(library, "curl_easy_strerror", a.easyStrerror, a.problem);
    Find(library, "curl_multi_init", a.multiInit, a.problem);
    Find(library, "curl_multi_setopt", a.multiSetopt, a.problem);
    Find(library, "curl_multi_add_handle", a.multiAddHandle, a.problem);
    Find(library, "curl_multi_remove_handle", a.multiRemoveHandle, a.problem);
    Find(library, "curl_multi_perform", a.multiPerform, a.problem);
    Find(library, "curl_multi_info_read", a.multiInfoRead, a.problem);
    Find(library, "curl_multi_poll", a.multiPoll, a.problem);
    Find(library, "curl_multi_cleanup", a.multiCleanup, a.problem);
    Find(library, "curl_slist_append", a.slistAppend, a.problem);
    Find(library, "curl_slist_free_all", a.slistFreeAll, a.problem);
    return a;
  }();
  return api;
}

bool Loaded() { return Curl().problem.empty(); }

// An option's number says the type of its one argument (curl.h: CURLOPTTYPE_LONG, _OBJECTPOINT,
// _FUNCTIONPOINT, _OFF_T, _BLOB), and so how to take it from the variable arguments and pass it on.
template <typename Handle, typename Option, typename Code>
Code PassOn(Code (*function)(Handle, Option, ...), Handle handle, Option option, va_list arguments) {
  // For example, CURLOPT_MAXREDIRS is 68 and gives 0, a long; CURLOPT_URL is 10002 and gives 1, a
  // pointer; CURLOPT_WRITEFUNCTION is 20011 and gives 2; CURLOPT_MAXFILESIZE_LARGE is 30117 and
  // gives 3. Blobs give 4 and are passed by pointer as well, so they share the default.
  const int kind = static_cast<int>(option) / 10000;
  switch (kind) {
    case 0:
      // The caller must have passed a long, 1L and not 1: va_arg reads the type named here,
      // whatever was passed.
      return function(handle, option, va_arg(arguments, long));
    case 2:
      return function(handle, option, va_arg(arguments, void (*)()));
    case 3:
      return function(handle, option, va_arg(arguments, curl_off_t));
    default:
      return function(handle, option, va_arg(arguments, void*));
  }
}

}  // namespace

const std::string& CurlLoadProblem() { return Curl().problem; }

}  // namespace nd::feeds

using nd::feeds::Curl;
using nd::feeds::Loaded;

// The variable arguments follow an enumeration (CURLoption, CURLINFO, CURLMoption) because that is how
// curl.h declares these functions, and libcurl's own definitions do the same: the enumeration is
// passed as the int it is, so va_start finds what follows it. Clang warns of the promotion all the same.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wvarargs"
#endif

extern "C" {

CURLcode curl_global_init(long flags) { return Loaded() ? Curl().globalInit(flags) : CURLE_FAILED_INIT; }

curl_version_info_data* curl_version_info(CURLversion age) { return Loaded() ? Curl().versionInfo(age) : nullptr; }

CURL* curl_easy_init() { return Loaded() ? Curl().easyInit() : nullptr; }

CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  if (!Loaded()) return CURLE_FAILED_INIT;
  va_list arguments;
  va_start(arguments, option);
  const CURLcode code = nd::feeds::PassOn(Curl().easySetopt, curl, option, arguments);
  va_end(arguments);
  return code;
}

CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  // The caller's variable is left as it was, so callers give it a starting value such as 0 or null
  // first.
  if (!Loaded()) return CURLE_FAILED_INIT;
  va_list arguments;
  va_start(arguments, info);
  void* out = va_arg(arguments, void*);  // every CURLINFO takes a pointer to its answer
  va_end(arguments);
  return Curl().easyGetinfo(curl, info, out);
}

void curl_easy_cleanup(CURL* curl) {
  if (Loaded()) Curl().easyCleanup(curl);
}

const char* curl_easy_strerror(CURLcode code) { return Loaded() ? Curl().easyStrerror(code) : "libcurl is not loaded"; }

CURLM* curl_multi_init() { return Loaded() ? Curl().multiInit() : nullptr; }

CURLMcode curl_multi_setopt(CURLM* multi, CURLMoption option, ...) {
  if (!Loaded()) return CURLM_INTERNAL_ERROR;
  va_list arguments;
  va_start(arguments, option);
  const CURLMcode code = nd::feeds::PassOn(Curl().multiSetopt, multi, option, arguments);
  va_end(arguments);
  return code;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* curl) { return Loaded() ? Curl().multiAddHandle(multi, curl) : CURLM_INTERNAL_ERROR; }

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* curl) {
  return Loaded() ? Curl().multiRemoveHandle(multi, curl) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) { return Loaded() ? Curl().multiPerform(multi, running) : CURLM_INTERNAL_ERROR; }

// Null is also libcurl's sign for an empty queue, so a loop reading messages simply ends.
CURLMsg* curl_multi_info_read(CURLM* multi, int* queued) { return Loaded() ? Curl().multiInfoRead(multi, queued) : nullptr; }

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned int count, int timeout, int* ready) {
  return Loaded() ? Curl().multiPoll(multi, extra, count, timeout, ready) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_cleanup(CURLM* multi) { return Loaded() ? Curl().multiCleanup(multi) : CURLM_INTERNAL_ERROR; }

curl_slist* curl_slist_append(curl_slist* list, const char* text) { return Loaded() ? Curl().slistAppend(list, text) : nullptr; }

void curl_slist_free_all(curl_slist* list) {
  if (Loaded()) Curl().slistFreeAll(list);
}

}  // extern "C"
