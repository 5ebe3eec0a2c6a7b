// Runs a fuzz target once on every file in the folders given (seeds and the inputs that
// once made it fail), without libFuzzer: how the kept inputs stay tests in every build.
// Files whose names start with a dot are skipped.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    int ran = 0;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator{argv[i], error}) {
            if (!entry.is_regular_file() || entry.path().filename().string().starts_with(".")) {
                continue;
            }
            std::ifstream in{entry.path(), std::ios::binary};
            const std::vector<char> bytes{std::istreambuf_iterator<char>{in}, {}};
            std::printf("%s\n", entry.path().c_str());
            std::fflush(stdout);
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                   bytes.size());
            ++ran;
        }
    }
    std::printf("%d inputs\n", ran);
    return 0;
}
