#include "platform/linux/FfmpegArtwork.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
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

using FormatContext = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecContext = std::unique_ptr<AVCodecContext, CodecFreer>;
using Frame = std::unique_ptr<AVFrame, FrameFreer>;
using Packet = std::unique_ptr<AVPacket, PacketFreer>;
using Scaler = std::unique_ptr<SwsContext, ScalerFreer>;

// A decoder for the stream that treats any damage in the data as failure, so a broken
// picture is skipped instead of shown half grey.
CodecContext openDecoder(const AVStream* stream, int threads, int lowres = 0) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return nullptr;
    CodecContext context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0)
        return nullptr;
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
const AVInputFormat* formatAfterID3Tag(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return nullptr;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, std::fclose);
    unsigned char header[10];
    if (std::fread(header, 1, sizeof header, file) != sizeof header ||
        std::memcmp(header, "ID3", 3) != 0 || header[3] == 0xFF || header[4] == 0xFF ||
        ((header[6] | header[7] | header[8] | header[9]) & 0x80))
        return nullptr;
    long size = (long{header[6]} << 21) | (long{header[7]} << 14) | (long{header[8]} << 7) |
                long{header[9]};
    long skip = 10 + size + ((header[5] & 0x10) ? 10 : 0);
    constexpr std::size_t window = 64 * 1024;
    std::vector<unsigned char> probe(window + AVPROBE_PADDING_SIZE, 0);
    if (std::fseek(file, skip, SEEK_SET) != 0)
        return nullptr;
    std::size_t got = std::fread(probe.data(), 1, window, file);
    if (got == 0)
        return nullptr;
    AVProbeData data{};
    data.filename = path.c_str();
    data.buf = probe.data();
    data.buf_size = static_cast<int>(got);
    int score = AVPROBE_SCORE_RETRY;
    return av_probe_input_format2(&data, 1, &score);
}

class FfmpegAsset : public MediaAsset {
public:
    explicit FfmpegAsset(FormatContext format) : format_(std::move(format)) {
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
        CodecContext decoder = openDecoder(stream, 1, reduction(stream, maxWidth, maxHeight));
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
        if (av_seek_frame(format_.get(), stream->index, target, AVSEEK_FLAG_BACKWARD) < 0)
            av_seek_frame(format_.get(), stream->index, start, AVSEEK_FLAG_BACKWARD);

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
        while (!done && packets < packetBudget && av_read_frame(format_.get(), packet.get()) >= 0) {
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
        AVRational aspect = av_guess_sample_aspect_ratio(format_.get(), stream, shown.get());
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
        if (avformat_find_stream_info(format_.get(), nullptr) < 0)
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

    FormatContext format_;
    std::vector<AVStream*> pictures_;
    bool streamInfoRead_ = false;
};

} // namespace

FfmpegArtwork::FfmpegArtwork() {
    // Damaged files are expected; FFmpeg's complaints about them would only flood stderr.
    av_log_set_level(AV_LOG_QUIET);
}

std::unique_ptr<MediaAsset> FfmpegArtwork::open(const std::string& path) {
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* raw = nullptr;
    int opened =
        avformat_open_input(&raw, ("file:" + path).c_str(), formatAfterID3Tag(path), &options);
    av_dict_free(&options);
    if (opened < 0)
        return nullptr;
    return std::make_unique<FfmpegAsset>(FormatContext(raw));
}

} // namespace platform::linux_impl
