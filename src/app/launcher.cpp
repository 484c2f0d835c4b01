// The program's entry, "kasolka": a start that carries "IN:" or "OUT:" (a
// batch for another program) or "PREVOD:" (a company moved to PostgreSQL)
// becomes kasolka-batch, which loads no window library and so ends sooner
// and needs no display; any other start becomes kasolka-gui. Both
// lie beside this file. The process stays the same (exec), so a caller
// waiting for it or a script ending it by its id meets the program itself.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <strings.h>
#include <unistd.h>

namespace {

bool isBatchSwitch(const char *argument)
{
    if (argument[0] != '-' && argument[0] != '/')
        return false;
    return strncasecmp(argument + 1, "IN:", 3) == 0 || strncasecmp(argument + 1, "OUT:", 4) == 0
        || strncasecmp(argument + 1, "PREVOD:", 7) == 0;
}

std::string programFolder()
{
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    const std::string self(path, size_t(length));
    const size_t slash = self.rfind('/');
    return slash == std::string::npos ? std::string(".") : self.substr(0, slash);
}

} // namespace

int main(int argc, char *argv[])
{
    bool batch = false;
    for (int i = 1; i < argc; ++i)
        batch = batch || isBatchSwitch(argv[i]);
    const std::string program = programFolder() + (batch ? "/kasolka-batch" : "/kasolka-gui");
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "Kasolka EET: program „%s“ nelze spustit: %s\n", program.c_str(), std::strerror(errno));
    return batch ? 255 : 1;
}
