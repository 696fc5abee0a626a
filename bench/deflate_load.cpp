// The cost of loading libdeflate when a snapshot is written, against linking it in: a program
// linked as the programs are that, given "load", opens Debian's libdeflate.so.0 and finds the
// three calls the snapshot makes, else returns at once (bench/snapshot_runs.py runs both).
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "load") != 0) return 0;
    void* library = dlopen("libdeflate.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    for (const char* name : {"libdeflate_alloc_compressor", "libdeflate_zlib_compress", "libdeflate_crc32"})
        if (!dlsym(library, name)) return 1;
    return 0;
}
