#include "resources/EmbeddedConverterData.h"

// The assembler pulls the converter's file in whole: the resource compiler's multi-megabyte array
// literal costs the compiler half a minute at every change of the converter, this costs nothing.
// PELLUCINE_CONVERTER_FILE is the converter's path, set by the build.
__asm__(".section .rodata.pellucine_converter,\"a\",@progbits\n"
        ".balign 16\n"
        ".globl pellucine_converter_begin\n"
        ".hidden pellucine_converter_begin\n"
        "pellucine_converter_begin:\n"
        ".incbin \"" PELLUCINE_CONVERTER_FILE "\"\n"
        ".globl pellucine_converter_end\n"
        ".hidden pellucine_converter_end\n"
        "pellucine_converter_end:\n"
        ".previous\n");

extern "C" const char pellucine_converter_begin[];
extern "C" const char pellucine_converter_end[];

QByteArrayView embeddedConverterData() {
    return QByteArrayView(pellucine_converter_begin, pellucine_converter_end - pellucine_converter_begin);
}
