/*
 * Codes a page of rows into one CCITT stream, either row by row on the calling thread or, for T.6
 * pages of at least two batches, through ParallelPage. In the parallel path the calling thread
 * fetches batches into a ring of coders * 2 + 1 slots, and each batch carries the row above it.
 * Coder threads claim the lowest filled batch and code it with a restarted Encoder. The calling
 * thread then joins the coded pieces in batch order through a BitJoiner and passes them to the
 * sink in chunks of about kSinkBytes. Slot states and the stop_, noMemory_ and filledAll_ flags
 * are shared under mutex_. The destructor stops and joins every coder, including after an early
 * return from Run.
 */
#include "imaging/ccitt/PageCoder.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "imaging/ccitt/BitJoiner.h"

namespace ccitt {

namespace {

// Batch rows are kBatchBytes / fetchBytes, clamped to the two limits below: 1000-byte rows give
// 262, so 256; 4000-byte rows give 65.
constexpr std::size_t kBatchBytes = 256 * 1024;  // fetched rows per batch, about
constexpr int kMinBatchRows = 16;
constexpr int kMaxBatchRows = 256;
constexpr std::size_t kSinkBytes = 64 * 1024;  // coded bytes handed to the sink at a time
// Caps both an explicit coder count in EncodePage and the count DefaultCoders returns.
constexpr int kMaxCoders = 8;
// DefaultCoders subtracts this from the usable cores: 8 cores give 3 coders.
constexpr int kBusyThreads = 5;  // the fetching thread and a banded render's painters

// Rounds up to whole bytes: width 1728 gives 216, width 10 gives 2.
std::size_t CoderRowBytes(int width) {
    return static_cast<std::size_t>(width + 7) / 8;
}

// Hands the stream out in pieces of about kSinkBytes.
class Output {
public:
    explicit Output(const CodedSink& sink) : sink_(sink) { chunk_.reserve(kSinkBytes * 2); }
    std::vector<uint8_t>& Chunk() { return chunk_; }
    // Passes the chunk on once it is big enough (always when final); false: refused.
    bool Pass(bool final) {
        // An empty chunk is never sent, even when final, so the sink never sees size 0; a
        // non-final chunk under kSinkBytes waits for more.
        if (chunk_.empty() || (!final && chunk_.size() < kSinkBytes)) {
            return true;
        }
        const bool ok = sink_(chunk_.data(), chunk_.size());
        // Cleared even when refused; every caller ends the page on false.
        chunk_.clear();
        return ok;
    }

private:
    const CodedSink& sink_;
    std::vector<uint8_t> chunk_;
};

// The page on the calling thread, row after row.
PageEnd EncodeSerially(const PageSource& src, const Options& options, const CodedSink& sink) {
    PageEnd end;
    Encoder encoder(src.width, options);
    // At least a coder row, so the buffer holds either a fetched row or the row handed straight to
    // the encoder.
    std::vector<uint8_t> fetched(std::max(src.fetchBytes, CoderRowBytes(src.width)));
    std::vector<uint8_t> row(CoderRowBytes(src.width));
    Output out(sink);
    for (int y = 0; y < src.height; ++y) {
        const int rc = src.fetch(fetched.data(), y);
        if (rc < 0) {
            end.cause = PageEnd::kFetchFailed;
            end.fetchCode = rc;
            return end;
        }
        if (src.convert) {
            src.convert(fetched.data(), row.data());
            encoder.EncodeRow(row.data());
        } else {
            encoder.EncodeRow(fetched.data());
        }
        encoder.TakeComplete(out.Chunk());
        if (!out.Pass(false)) {
            end.cause = PageEnd::kSinkFailed;
            return end;
        }
    }
    // Finish ends the stream; Pass(true) then hands out whatever remains, however small.
    encoder.Finish();
    encoder.TakeComplete(out.Chunk());
    if (!out.Pass(true)) {
        end.cause = PageEnd::kSinkFailed;
    }
    return end;
}

// A run of rows with the row above it, fetched, then coded into a piece of the stream.
struct Batch {
    // A slot goes kFree, then kFilled (Run after Fill), kCoding (claimed by a coder), kCoded
    // (CodeBatch succeeded) and back to kFree (EmitNext after joining); every change is made under
    // mutex_.
    enum State { kFree, kFilled, kCoding, kCoded };
    State state = kFree;
    // EmitNext also checks index, so a slot still holding an older batch can not pass for the one
    // awaited.
    int index = -1;
    int first = 0;
    int count = 0;
    std::vector<uint8_t> fetched;  // the row above (from the second batch on), then the rows
    std::vector<uint8_t> coded;
    // Length of the coded piece as Finish returned it; the joiner appends exactly these bits, so a
    // piece need not end on a byte.
    uint64_t bits = 0;
    // 1 when fetched starts with the row above (every batch but the first).
    int Lead() const { return first > 0 ? 1 : 0; }
};

class ParallelPage {
public:
    // 3 coders give 7 slots; height 1000 with 256-row batches gives 4 batches, the last of 232
    // rows.
    ParallelPage(const PageSource& src, const Options& options, const CodedSink& sink, int coders,
                 int batchRows)
        : src_(src),
          pageOptions_(options),
          options_(options),
          sink_(sink),
          out_(sink),
          joiner_(options.lsbFirst),
          coders_(coders),
          batchRows_(batchRows),
          batches_((src.height + batchRows - 1) / batchRows),
          slots_(static_cast<std::size_t>(coders) * 2 + 1) {
        // joiner_ was built with the page's lsbFirst, so the page's bit order is applied once, as
        // the pieces are joined.
        options_.lsbFirst = false;  // pieces are joined most significant bit first
    }
    // Coders must end before slots_ and the flags they use are destroyed.
    ~ParallelPage() { StopCoders(); }

    PageEnd Run();

private:
    void Code();
    bool CodeBatch(Batch& b, Encoder& encoder, std::vector<uint8_t>& row);
    bool Fill(Batch& b, int index, const std::vector<uint8_t>& above);
    // Joins the next coded batch into the stream once it is there.
    bool EmitNext();
    void StopCoders();
    // With 7 slots, batch 9 lands in slot 2; Run refills a slot only once its earlier batch has
    // been emitted and freed.
    Batch& Slot(int index) { return slots_[static_cast<std::size_t>(index) % slots_.size()]; }

    const PageSource& src_;
    // Kept for the serial fallback in Run, which must code with the caller's own bit order.
    const Options& pageOptions_;
    Options options_;  // the coding of a batch
    const CodedSink& sink_;
    Output out_;
    BitJoiner joiner_;
    int coders_;
    int batchRows_;
    int batches_;
    std::vector<Batch> slots_;
    int nextEmit_ = 0;
    // Set once the last batch is filled; a coder that then finds nothing to claim ends.
    bool filledAll_ = false;
    bool stop_ = false;
    bool noMemory_ = false;
    PageEnd end_;
    std::mutex mutex_;
    std::condition_variable filled_;  // a batch to code, or the end
    std::condition_variable coded_;   // a batch coded, or a coder out of memory
    std::vector<std::thread> threads_;
};

// stop_ is set under the lock and every coder is woken, so waiting coders return; a coder
// mid-batch sees stop_ at its next 64-row check. Clearing threads_ makes a second call only set
// the flag.
void ParallelPage::StopCoders() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    filled_.notify_all();
    for (std::thread& t : threads_) {
        t.join();
    }
    threads_.clear();
}

bool ParallelPage::CodeBatch(Batch& b, Encoder& encoder, std::vector<uint8_t>& row) {
    const std::size_t stride = src_.fetchBytes;
    const auto coderRow = [&](int i) -> const uint8_t* {
        const uint8_t* fetched = b.fetched.data() + stride * static_cast<std::size_t>(i);
        if (!src_.convert) {
            return fetched;
        }
        src_.convert(fetched, row.data());
        return row.data();
    };
    // Only the last batch codes the end marker, so it appears once, at the end of the joined
    // stream.
    encoder.Restart(options_.endMarker && b.index == batches_ - 1);
    const int above = b.Lead();
    if (above) {
        // The batch's first row is coded against the true row above, so the joined pieces match
        // one encoder run over the page.
        encoder.SetReference(coderRow(0));
    }
    for (int i = 0; i < b.count; ++i) {
        // Checks stop_ every 64 rows (i = 63, 127, ...) rather than taking the lock on every row.
        if (i % 64 == 63) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_) {
                return false;
            }
        }
        encoder.EncodeRow(coderRow(above + i));
    }
    b.bits = encoder.Finish();
    // The batch takes the coded bytes and the encoder the batch's buffer from before:
    // the buffers go round, no fresh memory per batch.
    std::swap(b.coded, encoder.Output());
    return true;
}

// Each coder thread owns its Encoder and convert buffer. If it can not allocate them it sets
// noMemory_ and wakes EmitNext, which then ends the page with kNoMemory.
void ParallelPage::Code() {
    std::vector<uint8_t> row;
    std::unique_ptr<Encoder> encoder;
    try {
        row.resize(CoderRowBytes(src_.width));
        encoder = std::make_unique<Encoder>(src_.width, options_);
    } catch (const std::bad_alloc&) {
        std::lock_guard<std::mutex> lock(mutex_);
        noMemory_ = true;
        coded_.notify_all();
        return;
    }
    while (true) {
        Batch* b = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Claims the lowest-numbered filled batch, so batches are coded about in the order
            // they are emitted; it also returns on stop, on no memory, or when everything is
            // filled and nothing is left.
            filled_.wait(lock, [&] {
                if (stop_ || noMemory_) {
                    return true;
                }
                for (Batch& s : slots_) {
                    if (s.state == Batch::kFilled && (b == nullptr || s.index < b->index)) {
                        b = &s;
                    }
                }
                return b != nullptr || filledAll_;
            });
            if (stop_ || noMemory_ || b == nullptr) {
                return;
            }
            b->state = Batch::kCoding;
        }
        // ok stays false on a stop or an allocation failure; the batch is then left in kCoding and
        // the thread ends.
        bool ok = false;
        try {
            ok = CodeBatch(*b, *encoder, row);
        } catch (const std::bad_alloc&) {
            std::lock_guard<std::mutex> lock(mutex_);
            noMemory_ = true;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (ok) {
                b->state = Batch::kCoded;
            }
        }
        // Woken even on failure, so EmitNext re-checks noMemory_.
        coded_.notify_all();
        if (!ok) {
            return;
        }
    }
}

// Runs on the calling thread without the lock: the slot is kFree, so no coder reads it. For index
// 3 of a 1000-row page in 256-row batches: first 768, count 232, plus the row above in front.
bool ParallelPage::Fill(Batch& b, int index, const std::vector<uint8_t>& above) {
    const std::size_t stride = src_.fetchBytes;
    b.index = index;
    b.first = index * batchRows_;
    b.count = std::min(batchRows_, src_.height - b.first);
    const int lead = b.Lead();
    // Resizing keeps the capacity from the slot's earlier batches.
    b.fetched.resize(stride * static_cast<std::size_t>(b.count + lead));
    if (lead) {
        std::copy(above.begin(), above.end(), b.fetched.begin());
    }
    for (int i = 0; i < b.count; ++i) {
        const int rc =
            src_.fetch(b.fetched.data() + stride * static_cast<std::size_t>(lead + i), b.first + i);
        if (rc < 0) {
            end_.cause = PageEnd::kFetchFailed;
            end_.fetchCode = rc;
            return false;
        }
    }
    return true;
}

// Waits until the slot holds batch nextEmit_ in kCoded, or until a coder runs out of memory. The
// join runs without the lock, since coders never touch a kCoded slot.
bool ParallelPage::EmitNext() {
    Batch& b = Slot(nextEmit_);
    {
        std::unique_lock<std::mutex> lock(mutex_);
        coded_.wait(
            lock, [&] { return noMemory_ || (b.index == nextEmit_ && b.state == Batch::kCoded); });
        if (noMemory_) {
            end_.cause = PageEnd::kNoMemory;
            return false;
        }
    }
    joiner_.Append(b.coded.data(), b.bits);
    joiner_.TakeComplete(out_.Chunk());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        b.state = Batch::kFree;
    }
    ++nextEmit_;
    if (!out_.Pass(false)) {
        end_.cause = PageEnd::kSinkFailed;
        return false;
    }
    return true;
}

// Starts up to coders_ threads and stops at the first one that can not be created; with none it
// codes serially. Then, for each batch, it emits earlier batches in order until the batch's slot
// is free, fills it, and marks it filled.
PageEnd ParallelPage::Run() {
    for (int i = 0; i < coders_; ++i) {
        try {
            threads_.emplace_back(&ParallelPage::Code, this);
        } catch (const std::system_error&) {
            break;
        }
    }
    if (threads_.empty()) {
        return EncodeSerially(src_, pageOptions_, sink_);
    }
    std::vector<uint8_t> above(src_.fetchBytes);
    for (int index = 0; index < batches_; ++index) {
        Batch& b = Slot(index);
        while (true) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (b.state == Batch::kFree) {
                    break;
                }
            }
            if (!EmitNext()) {
                return end_;
            }
        }
        if (!Fill(b, index, above)) {
            return end_;
        }
        // Offset of the batch's last row: with a lead row and 256 rows, row 256 of fetched. It
        // becomes the next batch's lead row.
        const std::size_t last = src_.fetchBytes * static_cast<std::size_t>(b.count - 1 + b.Lead());
        std::copy_n(b.fetched.begin() + static_cast<std::ptrdiff_t>(last), src_.fetchBytes,
                    above.begin());
        {
            std::lock_guard<std::mutex> lock(mutex_);
            b.state = Batch::kFilled;
            filledAll_ = index == batches_ - 1;
        }
        // Only the last batch wakes every coder, so the idle ones see filledAll_ and end; one
        // batch needs only one coder.
        if (filledAll_) {
            filled_.notify_all();
        } else {
            filled_.notify_one();
        }
    }
    while (nextEmit_ < batches_) {
        if (!EmitNext()) {
            return end_;
        }
    }
    joiner_.Finish();
    joiner_.TakeComplete(out_.Chunk());
    if (!out_.Pass(true)) {
        end_.cause = PageEnd::kSinkFailed;
    }
    return end_;
}

}  // namespace

// Counts the CPUs in this process's affinity mask; if that call fails it counts 1, which gives no
// coders. 3 cores give clamp(-2, 1, 8) = 1; 16 cores give 8.
int DefaultCoders() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int cores = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    // On two cores the one painter and the pulling thread already keep both busy: a coder
    // thread more only adds switching.
    return cores <= 2 ? 0 : std::clamp(cores - kBusyThreads, 1, kMaxCoders);
}

int EndCode(const PageEnd& end, int writeError, int noMemory) {
    switch (end.cause) {
        case PageEnd::kDone:
            return 0;
        case PageEnd::kFetchFailed:
            return end.fetchCode;
        case PageEnd::kSinkFailed:
            return writeError;
        case PageEnd::kNoMemory:
            return noMemory;
    }
    // Reached only if cause holds a value outside the enum.
    return writeError;
}

PageEnd EncodePage(const PageSource& source, const Options& options, const CodedSink& sink,
                   PageThreads threads) {
    PageEnd end;
    // Without convert, fetched rows go straight to the encoder and must span a coder row; with
    // convert, any positive size will do. kBadArgs comes back as a fetch code, so EndCode returns
    // it.
    if (source.width <= 0 || source.height <= 0 || !source.fetch ||
        source.fetchBytes < (source.convert ? 1 : CoderRowBytes(source.width))) {
        end.cause = PageEnd::kFetchFailed;
        end.fetchCode = kBadArgs;
        return end;
    }
    // A negative count means DefaultCoders(); an explicit count is capped at kMaxCoders.
    const int coders = std::min(threads.coders < 0 ? DefaultCoders() : threads.coders, kMaxCoders);
    int rows = threads.batchRows;
    if (rows <= 0) {
        rows = static_cast<int>(
            std::clamp<std::size_t>(kBatchBytes / source.fetchBytes, kMinBatchRows, kMaxBatchRows));
    }
    try {
        // Only T.6 rows depend on nothing but the row above; a page of fewer than two
        // batches gains nothing from threads.
        if (coders <= 0 || options.scheme != Scheme::T6 || source.height < 2 * rows) {
            return EncodeSerially(source, options, sink);
        }
        ParallelPage page(source, options, sink, coders, rows);
        return page.Run();
    } catch (const std::bad_alloc&) {
        end.cause = PageEnd::kNoMemory;
        return end;
    }
}

}  // namespace ccitt
