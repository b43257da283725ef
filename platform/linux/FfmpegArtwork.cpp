#include "platform/linux/FfmpegArtwork.h"

#include "platform/posix/BoundedFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace platform::linux_impl {

namespace {

struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScalerFreer {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

struct IoFreer {
    void operator()(AVIOContext* context) const {
        av_freep(&context->buffer);
        avio_context_free(&context);
    }
};

using FormatContext = std::unique_ptr<AVFormatContext, FormatCloser>;
using IoContext = std::unique_ptr<AVIOContext, IoFreer>;
using CodecContext = std::unique_ptr<AVCodecContext, CodecFreer>;
using Frame = std::unique_ptr<AVFrame, FrameFreer>;
using Packet = std::unique_ptr<AVPacket, PacketFreer>;
using Scaler = std::unique_ptr<SwsContext, ScalerFreer>;

using SteadyTime = std::chrono::steady_clock::time_point;

// The opened file as FFmpeg reads it: by descriptor, with the bytes it may still read and the
// moment all work on it must end.
class FileSource {
public:
    FileSource(Fd file, std::int64_t size)
        : file_(std::move(file)), size_(size), budget_(FfmpegArtwork::byteBudget),
          deadline_(std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        FfmpegArtwork::deadline)) {}

    // A read that ignores the position and the budget, for a first look at the header.
    std::size_t peek(std::int64_t offset, std::uint8_t* buffer, std::size_t size) const {
        ssize_t got;
        do
            got = ::pread(file_.get(), buffer, size, offset);
        while (got < 0 && errno == EINTR);
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    }

    static int read(void* opaque, std::uint8_t* buffer, int size) {
        auto* self = static_cast<FileSource*>(opaque);
        if (self->expired())
            return AVERROR_EXIT;
        // An exhausted budget reads as the end of the file: what was found so far still counts.
        const auto allowed = static_cast<int>(std::min<std::int64_t>(size, self->budget_));
        if (allowed <= 0)
            return AVERROR_EOF;
        const std::size_t got =
            self->peek(self->position_, buffer, static_cast<std::size_t>(allowed));
        if (got == 0)
            return AVERROR_EOF;
        self->position_ += static_cast<std::int64_t>(got);
        self->budget_ -= static_cast<std::int64_t>(got);
        return static_cast<int>(got);
    }

    static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
        auto* self = static_cast<FileSource*>(opaque);
        whence &= ~AVSEEK_FORCE;
        if (whence == AVSEEK_SIZE)
            return self->size_;
        std::int64_t base = 0;
        if (whence == SEEK_CUR)
            base = self->position_;
        else if (whence == SEEK_END)
            base = self->size_;
        else if (whence != SEEK_SET)
            return AVERROR(EINVAL);
        if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0)
            return AVERROR(EINVAL);
        self->position_ = base + offset;
        return self->position_;
    }

    // FFmpeg asks this between steps of long loops; non-zero ends the work.
    static int interrupted(void* opaque) { return static_cast<FileSource*>(opaque)->expired(); }

private:
    bool expired() const { return std::chrono::steady_clock::now() >= deadline_; }

    Fd file_;
    std::int64_t size_;
    std::int64_t position_ = 0;
    std::int64_t budget_;
    SteadyTime deadline_;
};

// Other files a container names (playlists, external tracks) are never opened.
int refuseOtherFiles(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

// Refuses a picture wider or taller than the bound once its header is read and before memory is
// taken for its pixels: a few bytes can declare a bitmap of gigabytes.
int boundedPictureBuffer(AVCodecContext* context, AVFrame* frame, int flags) {
    const int side = FfmpegArtwork::largestPictureSide;
    if (std::max(frame->width, context->coded_width) > side ||
        std::max(frame->height, context->coded_height) > side)
        return AVERROR(ERANGE);
    return avcodec_default_get_buffer2(context, frame, flags);
}

bool declaresOversizedPicture(const AVStream* stream) {
    const int side = FfmpegArtwork::largestPictureSide;
    return stream->codecpar->width > side || stream->codecpar->height > side;
}

// A decoder for the stream that treats any damage in the data as failure, so a broken
// picture is skipped instead of shown half grey.
using GetBuffer = int (*)(AVCodecContext*, AVFrame*, int);

CodecContext openDecoder(const AVStream* stream, int threads, int lowres = 0,
                         GetBuffer getBuffer = nullptr) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return nullptr;
    CodecContext context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0)
        return nullptr;
    if (getBuffer)
        context->get_buffer2 = getBuffer;
    context->err_recognition |= AV_EF_EXPLODE;
    context->thread_count = threads;
    context->lowres = std::min(lowres, static_cast<int>(codec->max_lowres));
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return nullptr;
    return context;
}

// Quarter turns clockwise that make the picture upright (0 … 3).
int quarterTurns(const AVStream* stream) {
    const std::uint8_t* matrix =
        av_stream_get_side_data(const_cast<AVStream*>(stream), AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix)
        return 0;
    double counterClockwise =
        av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
    if (std::isnan(counterClockwise))
        return 0;
    long turns = std::lround(-counterClockwise / 90.0) % 4;
    return static_cast<int>(turns < 0 ? turns + 4 : turns);
}

std::vector<std::uint32_t> rotated(const std::vector<std::uint32_t>& pixels, int width, int height,
                                   int turns) {
    std::vector<std::uint32_t> result(pixels.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel = pixels[static_cast<std::size_t>(y * width + x)];
            int toX = x, toY = y, toWidth = width;
            if (turns == 1) { // clockwise
                toX = height - 1 - y;
                toY = x;
                toWidth = height;
            } else if (turns == 2) {
                toX = width - 1 - x;
                toY = height - 1 - y;
            } else if (turns == 3) { // counter-clockwise
                toX = y;
                toY = width - 1 - x;
                toWidth = height;
            }
            result[static_cast<std::size_t>(toY * toWidth + toX)] = pixel;
        }
    return result;
}

void premultiply(std::vector<std::uint32_t>& pixels) {
    for (auto& pixel : pixels) {
        std::uint32_t alpha = pixel >> 24;
        if (alpha == 255)
            continue;
        auto scale = [alpha](std::uint32_t channel) { return (channel * alpha + 127) / 255; };
        pixel = (alpha << 24) | (scale((pixel >> 16) & 0xFF) << 16) |
                (scale((pixel >> 8) & 0xFF) << 8) | scale(pixel & 0xFF);
    }
}

// The frame as premultiplied ARGB words, scaled to fit the box (never up) and turned upright.
ImageRef toImage(const AVFrame* frame, AVRational sampleAspect, int turns, int maxWidth,
                 int maxHeight) {
    if (frame->width <= 0 || frame->height <= 0 || maxWidth <= 0 || maxHeight <= 0)
        return nullptr;
    double shownWidth = frame->width;
    double shownHeight = frame->height;
    if (sampleAspect.num > 0 && sampleAspect.den > 0)
        shownWidth *= av_q2d(sampleAspect);
    bool sideways = turns % 2 == 1;
    double boxWidth = sideways ? maxHeight : maxWidth;
    double boxHeight = sideways ? maxWidth : maxHeight;
    double scale = std::min({1.0, boxWidth / shownWidth, boxHeight / shownHeight});
    int width = std::max(1, static_cast<int>(std::lround(shownWidth * scale)));
    int height = std::max(1, static_cast<int>(std::lround(shownHeight * scale)));

    auto format = static_cast<AVPixelFormat>(frame->format);
    Scaler scaler(sws_getContext(frame->width, frame->height, format, width, height,
                                 AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler)
        return nullptr;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    std::uint8_t* destination[4] = {reinterpret_cast<std::uint8_t*>(pixels.data()), nullptr,
                                    nullptr, nullptr};
    int strides[4] = {width * 4, 0, 0, 0};
    if (sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, destination,
                  strides) != height)
        return nullptr;
    const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(format);
    if (description && (description->flags & AV_PIX_FMT_FLAG_ALPHA))
        premultiply(pixels);
    else
        for (auto& pixel : pixels)
            pixel |= 0xFF000000u;

    auto image = std::make_shared<Image>();
    if (turns != 0)
        pixels = rotated(pixels, width, height, turns);
    image->width = sideways ? height : width;
    image->height = sideways ? width : height;
    image->pixels = std::move(pixels);
    return image;
}

// How many halvings a decoder that can shrink while decoding (JPEG) may apply to a picture
// and still deliver at least the size it will be scaled to: far less work for big covers.
int reduction(const AVStream* stream, int maxWidth, int maxHeight) {
    int width = stream->codecpar->width;
    int height = stream->codecpar->height;
    if (width <= 0 || height <= 0)
        return 0;
    double scale = std::min(
        {1.0, static_cast<double>(maxWidth) / width, static_cast<double>(maxHeight) / height});
    int halvings = 0;
    while (halvings < 3 && (width >> (halvings + 1)) >= std::ceil(width * scale) &&
           (height >> (halvings + 1)) >= std::ceil(height * scale))
        ++halvings;
    return halvings;
}

// Files that start with an ID3v2 tag (MP3s with cover art) defeat FFmpeg's format probe: it
// rereads ever larger windows until one reaches past the tag, running every demuxer's probe
// each time. Probing a window just after the tag finds the same format at a fraction of the
// cost. Absent when the file has no such tag or the window says nothing.
const AVInputFormat* formatAfterID3Tag(const FileSource& source, const std::string& path) {
    std::uint8_t header[10];
    if (source.peek(0, header, sizeof header) != sizeof header ||
        std::memcmp(header, "ID3", 3) != 0 || header[3] == 0xFF || header[4] == 0xFF ||
        ((header[6] | header[7] | header[8] | header[9]) & 0x80))
        return nullptr;
    const std::int64_t size = (std::int64_t{header[6]} << 21) | (std::int64_t{header[7]} << 14) |
                              (std::int64_t{header[8]} << 7) | std::int64_t{header[9]};
    const std::int64_t skip = 10 + size + ((header[5] & 0x10) ? 10 : 0);
    constexpr std::size_t window = 64 * 1024;
    std::vector<std::uint8_t> probe(window + AVPROBE_PADDING_SIZE, 0);
    const std::size_t got = source.peek(skip, probe.data(), window);
    if (got == 0)
        return nullptr;
    AVProbeData data{};
    data.filename = path.c_str();
    data.buf = probe.data();
    data.buf_size = static_cast<int>(got);
    int score = AVPROBE_SCORE_RETRY;
    return av_probe_input_format2(&data, 1, &score);
}

// What FFmpeg reads through, owned together and released in order: the demuxer, then its
// reader, then the file.
struct OpenedInput {
    std::unique_ptr<FileSource> source;
    IoContext io;
    FormatContext format;
};

std::optional<OpenedInput> openInput(const std::string& path) {
    std::uint64_t size = 0;
    Fd file = posix::openRegularFile(path, &size);
    if (!file || size > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    OpenedInput input;
    input.source = std::make_unique<FileSource>(std::move(file), static_cast<std::int64_t>(size));
    constexpr int bufferSize = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(bufferSize));
    if (!buffer)
        return std::nullopt;
    input.io.reset(avio_alloc_context(buffer, bufferSize, 0, input.source.get(), FileSource::read,
                                      nullptr, FileSource::seek));
    if (!input.io) {
        av_free(buffer);
        return std::nullopt;
    }
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        return std::nullopt;
    raw->pb = input.io.get();
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    raw->interrupt_callback = {FileSource::interrupted, input.source.get()};
    raw->io_open = refuseOtherFiles;
    // The path only hints at the format by its extension; FFmpeg reads through the descriptor.
    if (avformat_open_input(&raw, path.c_str(), formatAfterID3Tag(*input.source, path), nullptr) <
        0)
        return std::nullopt; // FFmpeg freed the context
    input.format.reset(raw);
    return input;
}

class FfmpegAsset : public MediaAsset {
public:
    explicit FfmpegAsset(OpenedInput input)
        : input_(std::move(input)), format_(input_.format.get()) {
        for (unsigned index = 0; index < format_->nb_streams; ++index)
            if (format_->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC)
                pictures_.push_back(format_->streams[index]);
    }

    std::size_t artworkCount() override { return pictures_.size(); }

    std::optional<std::size_t> artworkByteCount(std::size_t index) override {
        if (index >= pictures_.size() || pictures_[index]->attached_pic.size <= 0)
            return std::nullopt;
        return static_cast<std::size_t>(pictures_[index]->attached_pic.size);
    }

    ImageRef decodeArtwork(std::size_t index, int maxWidth, int maxHeight) override {
        if (!artworkByteCount(index))
            return nullptr;
        const AVStream* stream = pictures_[index];
        if (declaresOversizedPicture(stream))
            return nullptr;
        CodecContext decoder =
            openDecoder(stream, 1, reduction(stream, maxWidth, maxHeight), boundedPictureBuffer);
        Frame frame(av_frame_alloc());
        if (!decoder || !frame || avcodec_send_packet(decoder.get(), &stream->attached_pic) < 0)
            return nullptr;
        avcodec_send_packet(decoder.get(), nullptr);
        if (avcodec_receive_frame(decoder.get(), frame.get()) < 0 ||
            (frame->decode_error_flags != 0) || (frame->flags & AV_FRAME_FLAG_CORRUPT))
            return nullptr;
        return toImage(frame.get(), frame->sample_aspect_ratio, 0, maxWidth, maxHeight);
    }

    bool hasVideo() override { return videoStream() != nullptr; }

    ImageRef videoFrame(double seconds, int maxWidth, int maxHeight) override {
        AVStream* stream = videoStream();
        if (!stream)
            return nullptr;
        // One thread: frame threads hold each frame back by one frame per thread, which a
        // single still does not gain from, and the work stays off the other cores.
        CodecContext decoder = openDecoder(stream, 1);
        // Frames no other frame refers to are never needed on the way to the time; H.264 and
        // HEVC mark them reliably, and long keyframe intervals are where the work piles up.
        auto codec = stream->codecpar->codec_id;
        if (decoder && (codec == AV_CODEC_ID_H264 || codec == AV_CODEC_ID_HEVC))
            decoder->skip_frame = AVDISCARD_NONREF;
        Frame decoded(av_frame_alloc());
        Frame shown(av_frame_alloc());
        Packet packet(av_packet_alloc());
        if (!decoder || !decoded || !shown || !packet)
            return nullptr;
        std::int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        std::int64_t target = start + av_rescale_q(std::llround(seconds * 600), AVRational{1, 600},
                                                   stream->time_base);
        if (av_seek_frame(format_, stream->index, target, AVSEEK_FLAG_BACKWARD) < 0)
            av_seek_frame(format_, stream->index, start, AVSEEK_FLAG_BACKWARD);

        bool haveShown = false;
        bool done = false;
        // Keeps the latest frame at or before the target; the first one after it ends the
        // search (and is used when nothing came before).
        auto drain = [&] {
            while (!done && avcodec_receive_frame(decoder.get(), decoded.get()) >= 0) {
                std::int64_t time = decoded->best_effort_timestamp;
                bool after = time != AV_NOPTS_VALUE && time > target;
                if (!after || !haveShown) {
                    av_frame_unref(shown.get());
                    av_frame_move_ref(shown.get(), decoded.get());
                    haveShown = true;
                }
                av_frame_unref(decoded.get());
                done = after;
            }
        };
        int packets = 0;
        while (!done && packets < packetBudget && av_read_frame(format_, packet.get()) >= 0) {
            if (packet->stream_index == stream->index) {
                ++packets;
                avcodec_send_packet(decoder.get(), packet.get());
                drain();
            }
            av_packet_unref(packet.get());
        }
        if (!done) {
            avcodec_send_packet(decoder.get(), nullptr);
            drain();
        }
        if (!haveShown)
            return nullptr;
        AVRational aspect = av_guess_sample_aspect_ratio(format_, stream, shown.get());
        return toImage(shown.get(), aspect, quarterTurns(stream), maxWidth, maxHeight);
    }

private:
    // Decoding from a keyframe far before the time stops after this many packets and uses the
    // latest frame so far: a still picture must not take seconds.
    static constexpr int packetBudget = 600;

    // Most containers list their streams in the header; the costly stream probe (which
    // decodes frames) runs only for those that reveal them while playing.
    AVStream* videoStream() {
        if (AVStream* stream = firstVideoStream())
            return stream;
        if (streamInfoRead_)
            return nullptr;
        streamInfoRead_ = true;
        if (avformat_find_stream_info(format_, nullptr) < 0)
            return nullptr;
        return firstVideoStream();
    }

    AVStream* firstVideoStream() const {
        for (unsigned index = 0; index < format_->nb_streams; ++index) {
            AVStream* stream = format_->streams[index];
            if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                stream->codecpar->codec_id != AV_CODEC_ID_NONE &&
                !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
                return stream;
        }
        return nullptr;
    }

    OpenedInput input_;
    AVFormatContext* format_;
    std::vector<AVStream*> pictures_;
    bool streamInfoRead_ = false;
};

} // namespace

FfmpegArtwork::FfmpegArtwork() {
    // Damaged files are expected; FFmpeg's complaints about them would only flood stderr.
    av_log_set_level(AV_LOG_QUIET);
}

std::unique_ptr<MediaAsset> FfmpegArtwork::open(const std::string& path) {
    auto input = openInput(path);
    if (!input)
        return nullptr;
    return std::make_unique<FfmpegAsset>(std::move(*input));
}

} // namespace platform::linux_impl
