/* libvelt: OLM archives read in-process, by the very code of the velt
 * program. C99 and C++.
 *
 * An archive handle is opened from a path, from memory or from a reader;
 * each call on it (list, test, read, extract) is one pass over the archive.
 * Every call returns a velt_status and leaves the program's own message on
 * the handle (velt_message). No call exits the process, writes to standard
 * output or error, reads standard input, asks a question or changes a signal
 * disposition; every file a pass opens is closed when it ends.
 *
 * Calls may come from several threads at once: passes run one at a time. */
#ifndef VELT_H
#define VELT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VELT_API __attribute__((visibility("default")))
#else
#define VELT_API
#endif

typedef struct velt_archive velt_archive;

typedef enum velt_status {
    VELT_OK = 0,
    VELT_NOT_ARCHIVE = 1,     /* no record of an archive where one should start */
    VELT_DAMAGED = 2,         /* a damaged record or member */
    VELT_CRC = 3,             /* a member failed its CRC check */
    VELT_TRUNCATED = 4,       /* the archive or a member ends early */
    VELT_MISSING_VOLUME = 5,  /* a volume of the set is missing, or this is not its first */
    VELT_NO_MEMBER = 6,       /* a pattern, name or position selected nothing */
    VELT_OPEN_FAILED = 7,     /* the archive could not be opened or read */
    VELT_WRITE_FAILED = 8,    /* an output file could not be created or written */
    VELT_EXISTS = 9,          /* extraction met an existing file, and was to fail */
    VELT_BAD_OPTION = 10,     /* an unknown code page, a salvage without seek, a bad argument */
    VELT_NO_MEMORY = 11,
    VELT_CALLBACK = 12,       /* a callback returned VELT_FAIL */
    VELT_STOPPED = 13         /* a callback returned VELT_STOP: the pass ended early */
} velt_status;

/* What callbacks return. */
enum {
    VELT_CONTINUE = 0,
    VELT_SKIP = 1, /* from read's begin: pass over this member */
    VELT_STOP = 2, /* end the pass; the call returns VELT_STOPPED */
    VELT_FAIL = -1 /* end the pass; the call returns VELT_CALLBACK */
};

typedef enum velt_kind {
    VELT_FILE = 0,
    VELT_DIR = 1,
    VELT_DIR_END = 2,
    VELT_DESCRIPTION = 3, /* the archive's own description (method 20) */
    VELT_SKIPPED = 4      /* a damaged stretch that salvage passed over */
} velt_kind;

/* A tested or read member's status, as `velt -t` reports it. */
typedef enum velt_member_status {
    VELT_MEMBER_OK = 0,
    VELT_MEMBER_CRC = 1,
    VELT_MEMBER_DAMAGED = 2,
    VELT_MEMBER_TRUNCATED = 3
} velt_member_status;

/* The code page that keeps names and texts as stored. */
#define VELT_STORED_BYTES (-1)

/* One row: the fields of a `velt -j` row. The pointers are valid during the
 * callback only. */
typedef struct velt_entry {
    int kind;          /* velt_kind */
    int status;        /* velt_member_status: test, and read's end */
    long index;        /* files and directories: the position in the archive, from 0; else -1 */
    const char *path;  /* NUL-ended: UTF-8, or the stored bytes with VELT_STORED_BYTES; a directory's ends in "/" */
    size_t path_length;
    const unsigned char *raw_name; /* the stored name bytes */
    size_t raw_length;
    unsigned method;
    uint64_t packed;       /* compressed bytes on every volume */
    uint32_t size;         /* uncompressed */
    uint16_t dos_date;     /* as stored */
    uint16_t dos_time;
    int date_valid;        /* the words are a date and time of the calendar */
    uint16_t crc;
    unsigned volume;       /* where the record stands, from 1 */
    const char *description; /* a file's description, or the archive's; NULL when none */
    uint64_t offset;       /* a skipped stretch: where it starts in its volume file */
    uint64_t bytes;        /*   and how long it is */
} velt_entry;

/* A caller's stream. Without seek an archive can be read by one pass only. */
typedef struct velt_reader {
    void *context;
    /* Reads up to `count` bytes: the count read, 0 at the end, -1 on error. */
    long (*read)(void *context, void *into, size_t count);
    /* Optional: moves to `offset` from the start; 0 when it did. */
    int (*seek)(void *context, uint64_t offset);
    int64_t size; /* -1 when not known */
    /* Optional: called when a pass is done with a volume that open_volume gave. */
    void (*close)(void *context);
} velt_reader;

typedef struct velt_options {
    const char *password;   /* NULL or "": none (upper-cased, as -g does) */
    int codepage;           /* 0 for 437; 737, 775, 850, ...; VELT_STORED_BYTES */
    int salvage;            /* as -c: go on after a bad CRC and past damaged records */
    /* Where the volumes of a set come from. A path archive finds them beside
     * it by the program's naming rules unless `volumes` lists every volume's
     * path in order (the first being the archive's). A memory or reader
     * archive gets volume `number` (2, 3, ...) from open_volume, which fills
     * `into` and returns 0, or returns non-zero when there is none. */
    const char *const *volumes;
    size_t volume_count;
    int (*open_volume)(void *context, unsigned number, velt_reader *into);
    void *volume_context;
    /* Optional: each volume file of a path archive as a pass opens it
     * (number 1 first), by the path it was opened as (the entry that
     * matched when only a case variant exists). */
    void (*volume_opened)(void *context, unsigned number, const char *path);
    void *opened_context;
} velt_options;

/* What a read or extract takes. NULL, or all counts 0: every member. Names
 * are exact paths as list gives them; patterns are the program's member
 * patterns (case folded, * and ?, a directory takes its tree); a member is
 * taken when it is named, or at a given position, or matched by a pattern. */
typedef struct velt_selection {
    const char *const *names;
    size_t name_count;
    const long *indexes;
    size_t index_count;
    const char *const *patterns;
    size_t pattern_count;
} velt_selection;

/* Called per row of list and test. */
typedef int (*velt_entry_fn)(void *context, const velt_entry *entry);

typedef struct velt_read_callbacks {
    void *context;
    /* Before a member's data: its first header (crc, dates and packed of a
     * split member are final only at end). VELT_CONTINUE, VELT_SKIP,
     * VELT_STOP or VELT_FAIL. Optional. */
    int (*begin)(void *context, const velt_entry *entry);
    /* The data as they are decoded: VELT_CONTINUE, VELT_STOP or VELT_FAIL. */
    int (*data)(void *context, const void *bytes, size_t count);
    /* After the data: the member's row with its status. Optional. */
    int (*end)(void *context, const velt_entry *entry);
    /* Every other row of the pass (directories, their ends, the archive's
     * description, skipped stretches), so that one pass gives the whole
     * listing. Optional. */
    int (*row)(void *context, const velt_entry *entry);
} velt_read_callbacks;

typedef enum velt_overwrite {
    VELT_OVERWRITE_FAIL = 0,   /* an existing file ends the call with VELT_EXISTS */
    VELT_OVERWRITE_ALWAYS = 1, /* as -o */
    VELT_OVERWRITE_NEVER = 2   /* as -n: left alone, and the call goes on */
} velt_overwrite;

/* NULL only when memory is short or an argument is NULL; the options are
 * copied. Opening reads nothing: the first call does. */
VELT_API velt_archive *velt_open_path(const char *path, const velt_options *options);
/* The caller keeps the bytes alive and unchanged while the handle lives. */
VELT_API velt_archive *velt_open_memory(const void *data, size_t size, const velt_options *options);
/* The reader is copied; its context stays the caller's. */
VELT_API velt_archive *velt_open_reader(const velt_reader *reader, const velt_options *options);
VELT_API void velt_close(velt_archive *archive);

VELT_API velt_status velt_list(velt_archive *archive, velt_entry_fn on_entry, void *context);
/* Every member decoded and checked; a member that fails is a row with its
 * status, and the call returns the first failure's status (VELT_CRC,
 * VELT_DAMAGED, VELT_TRUNCATED) after the whole pass. */
VELT_API velt_status velt_test(velt_archive *archive, velt_entry_fn on_entry, void *context);
/* The selected members' data, checked as test does (the pass goes on past a
 * failed member; the call returns the first failure). */
VELT_API velt_status velt_read(velt_archive *archive, const velt_selection *selection,
                               const velt_read_callbacks *callbacks);
/* Into `folder` by the program's own rules: no link followed, no read-only
 * file or the archive itself written, dates set. */
VELT_API velt_status velt_extract(velt_archive *archive, const char *folder, const velt_selection *selection,
                                  int overwrite);

/* The program's message for the last call's outcome ("" when none), the
 * diagnostic line behind it ("" when none: a system's reason, say), and the
 * program's exit status for the pass (0 or 1). Valid until the next call on
 * the handle. */
VELT_API const char *velt_message(const velt_archive *archive);
VELT_API const char *velt_cause(const velt_archive *archive);
VELT_API int velt_exit_status(const velt_archive *archive);
/* The last list or test reached the archive's end record. */
VELT_API int velt_complete(const velt_archive *archive);

VELT_API const char *velt_version(void);
VELT_API const char *velt_status_name(velt_status status);

#ifdef __cplusplus
}
#endif

#endif
