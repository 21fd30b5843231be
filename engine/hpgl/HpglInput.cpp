#include "engine/hpgl/HpglState.h"

namespace {
constexpr std::size_t kBufferSize = 1 << 16;
}

void HpglInput::Attach(std::FILE* f, std::int64_t size) {
    file_ = f;
    size_ = size;
    position_ = 0;
    pos_ = len_ = 0;
    pushed_ = 0;
    buf_.resize(kBufferSize);
}

bool HpglInput::Fill() {
    if (file_ == nullptr) {
        return false;
    }
    len_ = std::fread(buf_.data(), 1, buf_.size(), file_);
    pos_ = 0;
    return len_ > 0;
}

void HpglInput::Unread(int c) {
    if (c < 0 || pushed_ >= 4) {
        return;
    }
    stack_[pushed_++] = c;
    --position_;
}

void HpglInput::Rewind() {
    if (file_ != nullptr) {
        std::fseek(file_, 0, SEEK_SET);
    }
    position_ = 0;
    pos_ = len_ = 0;
    pushed_ = 0;
}
