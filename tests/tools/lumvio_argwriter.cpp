// Writes the arguments it was started with to the file named by its first argument, one
// per line as "<byte length>:<bytes>", so a test can see exactly how a command was split.
// The file appears complete or not at all.
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string target = argv[1];
    const std::string partial = target + ".partial";
    std::FILE* out = std::fopen(partial.c_str(), "wb");
    if (!out)
        return 1;
    for (int i = 2; i < argc; ++i)
        std::fprintf(out, "%zu:%s\n", std::strlen(argv[i]), argv[i]);
    if (std::fclose(out) != 0)
        return 1;
    return std::rename(partial.c_str(), target.c_str()) == 0 ? 0 : 1;
}
