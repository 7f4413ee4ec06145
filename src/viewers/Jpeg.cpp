#include "viewers/Jpeg.h"

#include "platform/Errors.h"

#include <QImageReader>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <cstdlib>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// libjpeg's default error handler prints and exits: this one keeps the message and jumps back to
// the decoding call instead.
struct TJpegErrors {
    jpeg_error_mgr Manager; // first, so that libjpeg's pointer to it is a pointer to the whole
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

[[noreturn]] void ErrorExit(j_common_ptr Info) {
    auto* Errors = reinterpret_cast<TJpegErrors*>(Info->err);
    Info->err->format_message(Info, Errors->Message);
    std::longjmp(Errors->Jump, 1);
}

// Warnings stay silent: the picture shows what was decoded.
void OutputMessage(j_common_ptr) {}

[[noreturn]] void Fail(j_decompress_ptr Info, int Code) {
    Info->err->msg_code = Code;
    Info->err->msg_parm.i[0] = 0;
    Info->err->error_exit(reinterpret_cast<j_common_ptr>(Info));
    std::abort(); // error_exit never returns
}

struct TJpegJob {
    jpeg_decompress_struct Info;
    TJpegErrors Errors;
    QImage Image;
};

// Everything libjpeg may jump out of happens here, with no local object that would need its
// destructor run: the job lives in the caller.
bool Decode(TJpegJob& Job, const QByteArray& Data) {
    if (setjmp(Job.Errors.Jump)) return false;
    jpeg_create_decompress(&Job.Info);
    jpeg_mem_src(&Job.Info, reinterpret_cast<const unsigned char*>(Data.constData()),
                 static_cast<unsigned long>(Data.size()));
    jpeg_read_header(&Job.Info, TRUE);
    Job.Info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&Job.Info);
    // A header may claim any size: the same limit as for the other pictures.
    const uint64_t Bytes = uint64_t{Job.Info.output_width} * Job.Info.output_height * 3;
    const int LimitMiB = QImageReader::allocationLimit(); // 0: no limit
    if (Job.Info.output_components != 3 || (LimitMiB > 0 && Bytes > uint64_t(LimitMiB) << 20))
        Fail(&Job.Info, JERR_OUT_OF_MEMORY);
    Job.Image = QImage(static_cast<int>(Job.Info.output_width), static_cast<int>(Job.Info.output_height),
                       QImage::Format_RGB888);
    if (Job.Image.isNull()) Fail(&Job.Info, JERR_OUT_OF_MEMORY);
    while (Job.Info.output_scanline < Job.Info.output_height) {
        JSAMPROW Row = Job.Image.scanLine(static_cast<int>(Job.Info.output_scanline));
        jpeg_read_scanlines(&Job.Info, &Row, 1);
    }
    jpeg_finish_decompress(&Job.Info);
    return true;
}

} // namespace

QImage DecodeJpeg(const QByteArray& Data) {
    TJpegJob Job{};
    Job.Info.err = jpeg_std_error(&Job.Errors.Manager);
    Job.Errors.Manager.error_exit = ErrorExit;
    Job.Errors.Manager.output_message = OutputMessage;
    const bool Decoded = Decode(Job, Data);
    jpeg_destroy_decompress(&Job.Info);
    if (!Decoded) throw Exception(QString::fromLocal8Bit(Job.Errors.Message));
    return Job.Image;
}
