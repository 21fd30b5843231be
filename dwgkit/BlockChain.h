// A block chain: a growable byte store written and read sequentially, in which hosts hand
// the toolkit variable-sized data (hatch boundaries, extended data, embedded images).
// Numbers are stored little-endian, byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace dwgkit {

class BlockChain {
public:
    explicit BlockChain(std::size_t blockSize) : blockSize_(blockSize ? blockSize : 4096) {}

    void openWrite() {
        bytes_.clear();
        writing_ = true;
    }
    void closeWrite() { writing_ = false; }
    bool writing() const { return writing_; }

    // Appends n bytes (grows in whole blocks). False when the chain is not open for writing.
    bool write(const void* data, std::size_t n);
    bool putByte(std::uint8_t v) { return write(&v, 1); }
    bool putShort(std::int16_t v);
    bool putLong(std::int32_t v);
    bool putDouble(double v);

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }
    std::size_t blockSize() const { return blockSize_; }

private:
    std::size_t blockSize_;
    bool writing_ = false;
    std::vector<std::uint8_t> bytes_;
};

using BlockChainRef = std::shared_ptr<BlockChain>;

// Sequential reader over a chain's bytes; every get fails (returns false) once the data
// ends, never reading past it.
class ChainReader {
public:
    explicit ChainReader(const std::vector<std::uint8_t>& bytes)
        : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}
    ChainReader(const std::uint8_t* p, std::size_t n) : p_(p), end_(p + n) {}

    bool getByte(std::uint8_t& v);
    bool getShort(std::int16_t& v);
    bool getLong(std::int32_t& v);
    bool getDouble(double& v);
    bool skip(std::size_t n);
    std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }
    const std::uint8_t* pos() const { return p_; }

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
};

}  // namespace dwgkit
