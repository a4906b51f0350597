// A stand-in for libcurl.so.4, for the feed tool's tests: found first on LD_LIBRARY_PATH, it passes
// every call on to the real library but refuses the options NEWSDAWN_CURL_REFUSE names, as an older
// libcurl refuses those it does not know:
//   protocols_str  CURLOPT_PROTOCOLS_STR and CURLOPT_REDIR_PROTOCOLS_STR (before 7.85)
//   protocols      CURLOPT_PROTOCOLS and CURLOPT_REDIR_PROTOCOLS as well
//   prereq         CURLOPT_PREREQFUNCTION and CURLOPT_PREREQDATA (before 7.80)
#define CURL_DISABLE_TYPECHECK
#define CURL_DISABLE_DEPRECATION
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The library is opened once, on the first call, and stays open for the life of the process.
// Looking the name up through that handle finds the real function; a plain call by name could
// reach the function of the same name defined below and recurse without end. A failed load or
// lookup aborts, so callers never get null.
void* Real(const char* name) {
  static void* library = [] {
    void* l = dlopen(NEWSDAWN_REAL_CURL, RTLD_NOW | RTLD_LOCAL);
    if (!l) {
      std::fprintf(stderr, "curl stand-in: %s\n", dlerror());
      std::abort();
    }
    return l;
  }();
  void* function = dlsym(library, name);
  if (!function) std::abort();
  return function;
}

// The first argument is there only for its type: passing the address of a wrapper lets the
// compiler deduce the signature to which the looked-up pointer is cast.
template <typename Function>
Function RealOf(Function, const char* name) {
  return reinterpret_cast<Function>(Real(name));
}

// The variable is read on each call and holds words separated by commas, without spaces. When it
// is unset, nothing is refused.
bool Refused(CURLoption option) {
  const char* refuse = std::getenv("NEWSDAWN_CURL_REFUSE");
  const std::string list = refuse ? refuse : "";
  auto named = [&](const char* word) {
    // Commas on both sides make only whole words match: "protocols_str" becomes ",protocols_str,",
    // which does not contain ",protocols,".
    const std::string padded = "," + list + ",";
    return padded.find(std::string(",") + word + ",") != std::string::npos;
  };
  switch (option) {
    case CURLOPT_PROTOCOLS_STR:
    case CURLOPT_REDIR_PROTOCOLS_STR:
      // Refusing the older number options implies refusing the newer string ones, but not the
      // other way round.
      return named("protocols_str") || named("protocols");
    case CURLOPT_PROTOCOLS:
    case CURLOPT_REDIR_PROTOCOLS:
      return named("protocols");
    case CURLOPT_PREREQFUNCTION:
    case CURLOPT_PREREQDATA:
      return named("prereq");
    default:
      return false;
  }
}

// C cannot forward "..." as it stands, so the one argument is read with its proper type and passed
// again. Easy and multi options share one numbering, so this template serves both.
template <typename Handle, typename Option, typename Code>
Code PassOn(Code (*function)(Handle, Option, ...), Handle handle, Option option, va_list arguments) {
  // libcurl numbers its options in blocks of 10000 by argument type. CURLOPT_PROTOCOLS is 181,
  // giving 0 and a long; CURLOPT_URL is 10002, giving 1 and a pointer through the default. Reading
  // an argument as the wrong type would be undefined behaviour.
  switch (static_cast<int>(option) / 10000) {
    case 0:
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

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wvarargs"
#endif

extern "C" {

__attribute__((visibility("default"))) CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  // A refused option returns before its argument is read, and the real handle stays unchanged.
  if (Refused(option)) return CURLE_UNKNOWN_OPTION;
  va_list arguments;
  va_start(arguments, option);
  const CURLcode code = PassOn(RealOf(&curl_easy_setopt, "curl_easy_setopt"), curl, option, arguments);
  va_end(arguments);
  return code;
}

__attribute__((visibility("default"))) CURLMcode curl_multi_setopt(CURLM* multi, CURLMoption option, ...) {
  va_list arguments;
  va_start(arguments, option);
  const CURLMcode code = PassOn(RealOf(&curl_multi_setopt, "curl_multi_setopt"), multi, option, arguments);
  va_end(arguments);
  return code;
}

// The third argument is a pointer whatever the info asked for, so no choice by type is needed
// here.
__attribute__((visibility("default"))) CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  va_list arguments;
  va_start(arguments, info);
  void* out = va_arg(arguments, void*);
  va_end(arguments);
  return RealOf(&curl_easy_getinfo, "curl_easy_getinfo")(curl, info, out);
}

// The one name gives the exported function, the type for the cast and, through #name, the lookup
// string, so the three cannot drift apart. Returning the call's result also compiles for void
// functions.
#define NEWSDAWN_PASS(result, name, parameters, arguments) \
  __attribute__((visibility("default"))) result name parameters { return RealOf(&name, #name) arguments; }

// The real library is opened with RTLD_LOCAL, so its names do not become visible to the program by
// that route. A further libcurl function that the program calls needs its own line here.
NEWSDAWN_PASS(CURLcode, curl_global_init, (long flags), (flags))
NEWSDAWN_PASS(curl_version_info_data*, curl_version_info, (CURLversion age), (age))
NEWSDAWN_PASS(CURL*, curl_easy_init, (), ())
NEWSDAWN_PASS(void, curl_easy_cleanup, (CURL * curl), (curl))
NEWSDAWN_PASS(const char*, curl_easy_strerror, (CURLcode code), (code))
NEWSDAWN_PASS(CURLM*, curl_multi_init, (), ())
NEWSDAWN_PASS(CURLMcode, curl_multi_add_handle, (CURLM * multi, CURL* curl), (multi, curl))
NEWSDAWN_PASS(CURLMcode, curl_multi_remove_handle, (CURLM * multi, CURL* curl), (multi, curl))
NEWSDAWN_PASS(CURLMcode, curl_multi_perform, (CURLM * multi, int* running), (multi, running))
NEWSDAWN_PASS(CURLMsg*, curl_multi_info_read, (CURLM * multi, int* queued), (multi, queued))
NEWSDAWN_PASS(CURLMcode, curl_multi_poll, (CURLM * multi, curl_waitfd extra[], unsigned int count, int timeout, int* ready),
              (multi, extra, count, timeout, ready))
NEWSDAWN_PASS(CURLMcode, curl_multi_cleanup, (CURLM * multi), (multi))
NEWSDAWN_PASS(curl_slist*, curl_slist_append, (curl_slist * list, const char* text), (list, text))
NEWSDAWN_PASS(void, curl_slist_free_all, (curl_slist * list), (list))

}  // extern "C"
