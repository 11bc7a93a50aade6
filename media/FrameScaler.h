#pragma once
// Turns a movie's decoded frames into pictures at the size shown, for one thread. It keeps its
// scaler while the frames' shape and the size stay the same (making one costs about as much as
// converting a small picture), and slices each conversion over a few threads of the library's,
// so a 4K frame is ready within a frame's time.
#include <QImage>
#include <QSize>

struct AVBufferPool;
struct SwsContext;

namespace platform {

class DecodedFrame;

// The cores this process may run on (its affinity: taskset, a container's cpuset), at least 1.
unsigned UsableCores();

class FrameScaler {
public:
    // `threads`: how many threads a conversion is sliced over; 1 converts on the caller's alone.
    explicit FrameScaler(int threads);
    ~FrameScaler();
    FrameScaler(const FrameScaler&) = delete;
    FrameScaler& operator=(const FrameScaler&) = delete;

    // The picture at `size` (any aspect), turned as the frame is, in the movie's own colours;
    // null for an empty size or a frame the scaler cannot take.
    QImage Picture(const DecodedFrame& frame, QSize size);

private:
    struct Shape {
        int width = 0, height = 0, format = -1, matrix = -1;
        bool fullRange = false;
        QSize size;
        friend bool operator==(const Shape&, const Shape&) = default;
    };

    int threads_;
    SwsContext* scaler_ = nullptr;
    Shape shape_;
    // The pictures' buffers at the size made, taken back as their last image goes: freeing a
    // picture's memory cost the window thread about a millisecond a frame while the decoder's
    // threads ran.
    AVBufferPool* pool_ = nullptr;
    QSize poolSize_;
};

}  // namespace platform
