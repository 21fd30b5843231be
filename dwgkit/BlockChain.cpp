#include "dwgkit/BlockChain.h"

#include <cstring>

#include "platform/ByteOrder.h"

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
    std::uint8_t b[2];
    platform::PutLe16(b, static_cast<std::uint16_t>(v));
    return write(b, 2);
}

bool BlockChain::putLong(std::int32_t v) {
    std::uint8_t b[4];
    platform::PutLe32(b, static_cast<std::uint32_t>(v));
    return write(b, 4);
}

bool BlockChain::putDouble(double v) {
    std::uint8_t b[8];
    platform::PutLeDouble(b, v);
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
    v = platform::LeI16(p_);
    p_ += 2;
    return true;
}

bool ChainReader::getLong(std::int32_t& v) {
    if (left() < 4) {
        return false;
    }
    v = static_cast<std::int32_t>(platform::Le32(p_));
    p_ += 4;
    return true;
}

bool ChainReader::getDouble(double& v) {
    if (left() < 8) {
        return false;
    }
    v = platform::LeDouble(p_);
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
