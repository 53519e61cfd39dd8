#pragma once

// The C interface of the engine library, shared by the library and the client's loader.
// Strings returned by start and stop are allocated with malloc and released through
// singbox_free_string.

#if defined(QUMO_ENGINE_BUILD)
#define QUMO_ENGINE_EXPORT __attribute__((visibility("default")))
#else
#define QUMO_ENGINE_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

// "" = accepted and starting; other text = error; NULL = error without text.
QUMO_ENGINE_EXPORT char *singbox_start_config(const char *config_json);
// Same convention as the start; always "" once stopped.
QUMO_ENGINE_EXPORT char *stop(void);
// Lifecycle state 0..4; with 4, a NUL-terminated error text in buf.
QUMO_ENGINE_EXPORT int singbox_status(char *buf, int size);
// Frees what start and stop returned.
QUMO_ENGINE_EXPORT void singbox_free_string(char *s);

// Development inspection: a JSON snapshot of everything the engine saw (free with
// singbox_free_string), and knobs in the QUMO_ENGINE_FAULTS format applied at the next start.
// Returns 1 when the knobs were accepted, 0 when the text is not a JSON object.
QUMO_ENGINE_EXPORT char *singbox_dev_report(void);
QUMO_ENGINE_EXPORT int singbox_dev_configure(const char *json);

#ifdef __cplusplus
}
#endif

#define SINGBOX_EXPORT_START "singbox_start_config"
#define SINGBOX_EXPORT_STOP "stop"
#define SINGBOX_EXPORT_STATUS "singbox_status"
#define SINGBOX_EXPORT_FREE_STRING "singbox_free_string"

typedef char *(*SingboxStartConfigFn)(const char *);
typedef char *(*SingboxStopFn)(void);
typedef int (*SingboxStatusFn)(char *, int);
typedef void (*SingboxFreeStringFn)(char *);
