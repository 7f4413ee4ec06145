#include "ftp/RealFtpFixture.h"

#include <QFileInfo>
#include <cstdint>

namespace dodad::test {

bool Exists(const std::string& Path) {
    return QFileInfo::exists(QString::fromStdString(Path));
}

std::string BinaryContent(size_t Size) {
    std::string bytes(Size, '\0');
    uint32_t state = 0x2545F491u;
    for (size_t i = 0; i < Size; ++i) {
        if (i < 256) {
            bytes[i] = static_cast<char>(i); // every value at least once, whatever the size
            continue;
        }
        state ^= state << 13; // xorshift: cheap, and no byte value favoured
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = static_cast<char>(state >> 24);
    }
    return bytes;
}

} // namespace dodad::test
