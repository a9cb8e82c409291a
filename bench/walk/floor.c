/* The least a walk of the same tree must ask of the kernel, on one thread:
 * getdents64 on every directory that the walk enters, one statx per regular
 * file in them. Names are not sorted and no ignore rule is read, so nothing
 * correct can be cheaper by system calls alone.
 *
 *   walk_floor ROOT DIRECTORIES [RUNS]   prints: files N seconds S
 *
 * DIRECTORIES is a file of the relative paths of the directories to enter
 * below ROOT, each ended by a NUL byte; RUNS runs are timed, the best kept.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

struct linux_dirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

static char **entered;
static size_t entered_count;
static char path[65536];

static int by_text(const void *a, const void *b) { return strcmp(*(char *const *)a, *(char *const *)b); }

static int is_entered(void) {
    const char *key = path;
    return bsearch(&key, entered, entered_count, sizeof *entered, by_text) != NULL;
}

static long walk(int fd, size_t length) {
    long files = 0;
    char buffer[32768];
    for (;;) {
        long got = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (got <= 0) break;
        for (long at = 0; at < got;) {
            struct linux_dirent64 *entry = (struct linux_dirent64 *)(buffer + at);
            at += entry->d_reclen;
            const char *name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            if (entry->d_type == DT_DIR) {
                size_t name_length = strlen(name);
                if (length + name_length + 2 > sizeof path) continue;
                size_t child_length = length;
                if (length > 0) path[child_length++] = '/';
                memcpy(path + child_length, name, name_length + 1);
                child_length += name_length;
                if (is_entered()) {
                    int child = openat(fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
                    if (child >= 0) {
                        files += walk(child, child_length);
                        close(child);
                    }
                }
                path[length] = 0;
            } else if (entry->d_type == DT_REG) {
                struct statx status;
                if (statx(fd, name, AT_SYMLINK_NOFOLLOW, STATX_SIZE, &status) == 0) ++files;
            }
        }
    }
    return files;
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: walk_floor ROOT DIRECTORIES [RUNS]\n");
        return 2;
    }
    FILE *list = fopen(argv[2], "rb");
    if (!list) return 1;
    static char text[1 << 26];
    size_t size = fread(text, 1, sizeof text - 1, list);
    fclose(list);
    for (size_t i = 0; i < size; ++i) entered_count += text[i] == 0;
    entered = malloc((entered_count + 1) * sizeof *entered);
    for (size_t i = 0, n = 0; i < size; ++n) {
        entered[n] = text + i;
        i += strlen(text + i) + 1;
    }
    qsort(entered, entered_count, sizeof *entered, by_text);
    int runs = argc > 3 ? atoi(argv[3]) : 5;
    double best = 1e300;
    long files = 0;
    for (int i = 0; i < runs; ++i) {
        struct timespec start, end;
        clock_gettime(CLOCK_MONOTONIC, &start);
        int fd = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return 1;
        path[0] = 0;
        files = walk(fd, 0);
        close(fd);
        clock_gettime(CLOCK_MONOTONIC, &end);
        double seconds = (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9;
        if (seconds < best) best = seconds;
    }
    printf("files %ld seconds %.6f\n", files, best);
    return 0;
}
