/* The C API from C99, over the shipped sample: every input form, every
 * call, the errors, the callbacks' answers, threads. Run under ASan and
 * LeakSanitizer in the sanitizer build, so a handle that leaves anything
 * behind fails it. Usage: api_test SAMPLE.olm SAMPLE_FOLDER WORK_FOLDER */
#define _POSIX_C_SOURCE 200809L
#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "velt.h"

static int failures;
#define CHECK(cond)                                                        \
    do {                                                                   \
        if (!(cond)) {                                                     \
            fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                    \
        }                                                                  \
    } while (0)

static const char* sample_dir;

static unsigned char* slurp(const char* path, size_t* size) {
    FILE* f = fopen(path, "rb");
    if (f == NULL) return NULL;
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    unsigned char* data = malloc(n > 0 ? (size_t)n : 1);
    *size = fread(data, 1, (size_t)n, f);
    fclose(f);
    return data;
}

/* What a pass saw: rows and the data of each member, compared as they come. */
struct seen {
    int files, dirs, descriptions, bad;
    long last_index;
    char current[512];
    unsigned char* expected;
    size_t expected_size, at;
    int stop_after;  /* answer VELT_STOP (or VELT_FAIL when negative) at this member */
    velt_archive* nested;
};

static int on_row(void* context, const velt_entry* e) {
    struct seen* s = context;
    if (e->kind == VELT_FILE) {
        ++s->files;
        CHECK(e->index > s->last_index);
        s->last_index = e->index;
        if (e->status != VELT_MEMBER_OK) ++s->bad;
        CHECK(e->date_valid);
    }
    if (e->kind == VELT_DIR) ++s->dirs;
    if (e->kind == VELT_DESCRIPTION) {
        ++s->descriptions;
        CHECK(strcmp(e->description, "VELT sample archive") == 0);
    }
    return VELT_CONTINUE;
}

static int on_begin(void* context, const velt_entry* e) {
    struct seen* s = context;
    char path[1024];
    snprintf(s->current, sizeof s->current, "%s", e->path);
    snprintf(path, sizeof path, "%s/%s", sample_dir, e->path);
    free(s->expected);
    s->expected = slurp(path, &s->expected_size);
    s->at = 0;
    CHECK(s->expected != NULL);
    CHECK(e->size == s->expected_size);
    if (s->nested != NULL) CHECK(velt_list(s->nested, on_row, NULL) == VELT_BAD_OPTION);
    ++s->files;
    if (s->stop_after != 0 && s->files == (s->stop_after < 0 ? -s->stop_after : s->stop_after)) {
        return s->stop_after < 0 ? VELT_FAIL : VELT_STOP;
    }
    return VELT_CONTINUE;
}

static int on_data(void* context, const void* bytes, size_t count) {
    struct seen* s = context;
    CHECK(s->at + count <= s->expected_size);
    if (s->at + count <= s->expected_size) CHECK(memcmp(s->expected + s->at, bytes, count) == 0);
    s->at += count;
    return VELT_CONTINUE;
}

static int on_end(void* context, const velt_entry* e) {
    struct seen* s = context;
    CHECK(e->status == VELT_MEMBER_OK);
    CHECK(s->at == s->expected_size);
    CHECK(strcmp(e->path, s->current) == 0);
    return VELT_CONTINUE;
}

static int on_other(void* context, const velt_entry* e) {
    (void)context;
    CHECK(e->kind != VELT_FILE);
    if (e->kind == VELT_DIR) CHECK(strcmp(e->path, "DOCS/") == 0 && e->index == 1);
    return VELT_CONTINUE;
}

static velt_status read_all(velt_archive* a, const velt_selection* sel, struct seen* s) {
    velt_read_callbacks cb = {s, on_begin, on_data, on_end, on_other};
    velt_status status = velt_read(a, sel, &cb);
    free(s->expected);
    s->expected = NULL;
    return status;
}

/* A reader over a stdio file. */
static long file_read(void* context, void* into, size_t count) {
    size_t got = fread(into, 1, count, context);
    return ferror((FILE*)context) ? -1 : (long)got;
}
static int file_seek(void* context, uint64_t offset) {
    return fseek(context, (long)offset, SEEK_SET);
}

static int open_descriptors(void) {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    if (d == NULL) return -1;
    while (readdir(d) != NULL) ++n;
    closedir(d);
    return n;
}

struct job {
    const unsigned char* data;
    size_t size;
    int ok;
};

static void* thread_work(void* context) {
    struct job* j = context;
    int round;
    j->ok = 1;
    for (round = 0; round < 4; ++round) {
        velt_archive* a = velt_open_memory(j->data, j->size, NULL);
        struct seen s;
        memset(&s, 0, sizeof s);
        s.last_index = -1;
        if (read_all(a, NULL, &s) != VELT_OK || s.files != 6) j->ok = 0;
        velt_close(a);
    }
    return NULL;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: api_test SAMPLE.olm SAMPLE_FOLDER WORK_FOLDER\n");
        return 2;
    }
    sample_dir = argv[2];
    const int descriptors = open_descriptors();
    struct sigaction before, after;
    sigaction(SIGPIPE, NULL, &before);

    size_t size = 0;
    unsigned char* data = slurp(argv[1], &size);
    CHECK(data != NULL);
    if (data == NULL) return 1;

    /* List and test from memory: 6 files, a directory, the description. */
    velt_archive* a = velt_open_memory(data, size, NULL);
    struct seen s;
    memset(&s, 0, sizeof s);
    s.last_index = -1;
    CHECK(velt_list(a, on_row, &s) == VELT_OK);
    CHECK(s.files == 6 && s.dirs == 1 && s.descriptions == 1);
    CHECK(velt_complete(a) == 1 && velt_exit_status(a) == 0 && velt_message(a)[0] == '\0');
    memset(&s, 0, sizeof s);
    s.last_index = -1;
    CHECK(velt_test(a, on_row, &s) == VELT_OK && s.files == 6 && s.bad == 0);

    /* Read: everything, then by position, name and pattern. */
    memset(&s, 0, sizeof s);
    CHECK(read_all(a, NULL, &s) == VELT_OK && s.files == 6);
    {
        const long positions[] = {0, 3};
        const char* names[] = {"NOTES.TXT"};
        const char* patterns[] = {"docs"};
        velt_selection by_position = {NULL, 0, positions, 2, NULL, 0};
        velt_selection by_name = {names, 1, NULL, 0, NULL, 0};
        velt_selection by_pattern = {NULL, 0, NULL, 0, patterns, 1};
        const char* missing[] = {"notes.txt"};
        velt_selection by_missing = {missing, 1, NULL, 0, NULL, 0};
        memset(&s, 0, sizeof s);
        CHECK(read_all(a, &by_position, &s) == VELT_OK && s.files == 2);
        memset(&s, 0, sizeof s);
        CHECK(read_all(a, &by_name, &s) == VELT_OK && s.files == 1 && strcmp(s.current, "NOTES.TXT") == 0);
        memset(&s, 0, sizeof s);
        CHECK(read_all(a, &by_pattern, &s) == VELT_OK && s.files == 2);
        memset(&s, 0, sizeof s);
        CHECK(read_all(a, &by_missing, &s) == VELT_NO_MEMBER && s.files == 0);
        CHECK(strcmp(velt_message(a), "No member matches: notes.txt") == 0);
    }

    /* A callback stops the pass, or fails it; the handle goes on working,
     * and a callback that calls the library is told no. */
    memset(&s, 0, sizeof s);
    s.stop_after = 2;
    CHECK(read_all(a, NULL, &s) == VELT_STOPPED && s.files == 2);
    memset(&s, 0, sizeof s);
    s.stop_after = -1;
    CHECK(read_all(a, NULL, &s) == VELT_CALLBACK && s.files == 1);
    memset(&s, 0, sizeof s);
    s.nested = a;
    CHECK(read_all(a, NULL, &s) == VELT_OK && s.files == 6);
    velt_close(a);

    /* A path, and a reader with seek: every call reads it again. */
    a = velt_open_path(argv[1], NULL);
    memset(&s, 0, sizeof s);
    CHECK(read_all(a, NULL, &s) == VELT_OK && s.files == 6);
    /* Stopped with the archive open: it is closed all the same (counted below). */
    memset(&s, 0, sizeof s);
    s.stop_after = 3;
    CHECK(read_all(a, NULL, &s) == VELT_STOPPED && s.files == 3);
    velt_close(a);
    FILE* f = fopen(argv[1], "rb");
    velt_reader reader = {f, file_read, file_seek, (int64_t)size, NULL};
    a = velt_open_reader(&reader, NULL);
    memset(&s, 0, sizeof s);
    CHECK(read_all(a, NULL, &s) == VELT_OK && s.files == 6);
    memset(&s, 0, sizeof s);
    s.last_index = -1;
    CHECK(velt_test(a, on_row, &s) == VELT_OK && s.files == 6);
    velt_close(a);
    /* Without seek: one pass, then the reader is spent. */
    rewind(f);
    velt_reader once = {f, file_read, NULL, -1, NULL};
    a = velt_open_reader(&once, NULL);
    memset(&s, 0, sizeof s);
    CHECK(read_all(a, NULL, &s) == VELT_OK && s.files == 6);
    memset(&s, 0, sizeof s);
    CHECK(read_all(a, NULL, &s) == VELT_OPEN_FAILED);
    CHECK(strcmp(velt_message(a), "Unable to open compressed file") == 0);
    velt_close(a);
    fclose(f);

    /* Errors: the program's messages. */
    {
        static const unsigned char garbage[] = "not an archive at all, not a record in it";
        velt_options bad_page;
        memset(&bad_page, 0, sizeof bad_page);
        bad_page.codepage = 999;
        a = velt_open_memory(garbage, sizeof garbage, NULL);
        CHECK(velt_list(a, NULL, NULL) == VELT_NOT_ARCHIVE);
        CHECK(strcmp(velt_message(a), "There is a problem with the compressed file") == 0);
        velt_close(a);
        a = velt_open_memory(data, size / 2, NULL);
        CHECK(velt_test(a, NULL, NULL) == VELT_TRUNCATED);
        velt_close(a);
        a = velt_open_path("/nonexistent/ARCHIVE.OLM", NULL);
        CHECK(velt_list(a, NULL, NULL) == VELT_OPEN_FAILED);
        velt_close(a);
        a = velt_open_memory(data, size, &bad_page);
        CHECK(velt_list(a, NULL, NULL) == VELT_BAD_OPTION);
        CHECK(strncmp(velt_message(a), "Unknown code page: ", 19) == 0);
        velt_close(a);
    }

    /* Extraction by the program's rules, with each overwrite choice. */
    {
        char folder[1024], file[1100];
        size_t got_size = 0;
        snprintf(folder, sizeof folder, "%s/extracted", argv[3]);
        a = velt_open_memory(data, size, NULL);
        CHECK(velt_extract(a, folder, NULL, VELT_OVERWRITE_FAIL) == VELT_OK);
        snprintf(file, sizeof file, "%s/DOCS/HISTORY.TXT", folder);
        unsigned char* got = slurp(file, &got_size);
        CHECK(got != NULL && got_size == 750);
        free(got);
        CHECK(velt_extract(a, folder, NULL, VELT_OVERWRITE_FAIL) == VELT_EXISTS);
        CHECK(strncmp(velt_message(a), "File already exists: ", 21) == 0);
        CHECK(velt_extract(a, folder, NULL, VELT_OVERWRITE_NEVER) == VELT_OK);
        CHECK(velt_extract(a, folder, NULL, VELT_OVERWRITE_ALWAYS) == VELT_OK);
        velt_close(a);
    }

    /* Threads: 8 at once, each as alone. */
    {
        pthread_t threads[8];
        struct job jobs[8];
        int i;
        for (i = 0; i < 8; ++i) {
            jobs[i].data = data;
            jobs[i].size = size;
            pthread_create(&threads[i], NULL, thread_work, &jobs[i]);
        }
        for (i = 0; i < 8; ++i) {
            pthread_join(threads[i], NULL);
            CHECK(jobs[i].ok);
        }
    }

    CHECK(open_descriptors() == descriptors);
    sigaction(SIGPIPE, NULL, &after);
    CHECK(before.sa_handler == after.sa_handler);
    CHECK(velt_open_path(NULL, NULL) == NULL);
    CHECK(strcmp(velt_version(), "") != 0);
    free(data);
    if (failures != 0) fprintf(stderr, "%d checks failed\n", failures);
    return failures != 0;
}
