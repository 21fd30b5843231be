#include "dwgkit/BlockChain.h"

#include <cstring>

namespace dwgkit {

bool BlockChain::write(const void* data, std::size_t n) {
    if (!writing_) {
        return false;
    }
    if (n == 0) {
        return true;
    }
    const std::size_t need = bytes_.size() + n;
    if (need > bytes_.capacity()) {
        bytes_.reserve((need + blockSize_ - 1) / blockSize_ * blockSize_);
    }
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
    return true;
}

bool BlockChain::putShort(std::int16_t v) {
    const auto u = static_cast<std::uint16_t>(v);
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8)};
    return write(b, 2);
}

bool BlockChain::putLong(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    std::uint8_t b[4];
    for (int i = 0; i < 4; ++i) {
        b[i] = static_cast<std::uint8_t>(u >> (8 * i));
    }
    return write(b, 4);
}

bool BlockChain::putDouble(double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    std::uint8_t b[8];
    for (int i = 0; i < 8; ++i) {
        b[i] = static_cast<std::uint8_t>(u >> (8 * i));
    }
    return write(b, 8);
}

bool ChainReader::getByte(std::uint8_t& v) {
    if (left() < 1) {
        return false;
    }
    v = *p_++;
    return true;
}

bool ChainReader::getShort(std::int16_t& v) {
    if (left() < 2) {
        return false;
    }
    v = static_cast<std::int16_t>(p_[0] | (p_[1] << 8));
    p_ += 2;
    return true;
}

bool ChainReader::getLong(std::int32_t& v) {
    if (left() < 4) {
        return false;
    }
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) {
        u |= static_cast<std::uint32_t>(p_[i]) << (8 * i);
    }
    v = static_cast<std::int32_t>(u);
    p_ += 4;
    return true;
}

bool ChainReader::getDouble(double& v) {
    if (left() < 8) {
        return false;
    }
    std::uint64_t u = 0;
    for (int i = 0; i < 8; ++i) {
        u |= static_cast<std::uint64_t>(p_[i]) << (8 * i);
    }
    std::memcpy(&v, &u, 8);
    p_ += 8;
    return true;
}

bool ChainReader::skip(std::size_t n) {
    if (left() < n) {
        return false;
    }
    p_ += n;
    return true;
}

}  // namespace dwgkit
