// The floor under a whole run: a static program that does only the file work
// of one, with no emulated PC.
//   floor IN              reads IN to its end
//   floor IN OUT BYTES    reads IN to its end and writes BYTES bytes to OUT
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) return 2;
    static char buffer[1 << 16];
    const int in = ::open(argv[1], O_RDONLY);
    if (in < 0) return 1;
    while (::read(in, buffer, sizeof buffer) > 0) {
    }
    ::close(in);
    if (argc == 2) return 0;
    const int out = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0) return 1;
    for (long left = std::atol(argv[3]); left > 0;) {
        const ssize_t n = ::write(out, buffer, left < static_cast<long>(sizeof buffer) ? left : sizeof buffer);
        if (n <= 0) return 1;
        left -= n;
    }
    return ::close(out) == 0 ? 0 : 1;
}
