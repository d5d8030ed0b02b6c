#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pellucine {

// The whole content of an input file, mapped or read in one go. Throws ConvertError (kind Io).
class InputFile {
public:
    static InputFile open(const std::string& path);

    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&&) = delete;
    InputFile(const InputFile&) = delete;
    ~InputFile();

    std::span<const std::uint8_t> bytes() const { return m_bytes; }

private:
    InputFile() = default;

    std::span<const std::uint8_t> m_bytes;
    void* m_mapping = nullptr;
    std::size_t m_mappingSize = 0;
    std::vector<std::uint8_t> m_buffer;
};

} // namespace pellucine
