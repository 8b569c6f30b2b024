#pragma once
#include <cstddef>

class QWidget;

// The memory the main window's first frame is drawn in, made ready in one go.
//
// On a virtual machine every first touch of a page of memory traps into the
// hypervisor, several microseconds each, and a start touches some hundreds: the
// window's back buffer alone is about 350 pages at 600 x 580. Until the first frame
// is drawn, the heap keeps a few megabytes at its top whose pages are made present
// by one system call, and buffers up to the back buffer's size are taken from the
// heap instead of from fresh mappings. After the frame the heap gives back what it
// holds unused, and from then on keeps as much unused at its top as glibc would
// have kept without this after buffers of that size.
namespace FirstFrameHeap {

// How much of the heap is made present.
constexpr size_t kPreparedBytes = size_t(4) << 20;
// Buffers up to this size come from the heap, a back buffer of a large window
// included.
constexpr size_t kHeapBufferLimit = size_t(8) << 20;

// First thing in main, before any thread starts. False where the system cannot
// make pages present ahead (the heap then works as usual).
bool Prepare();

// Once the given window has drawn its first frame, the heap's unused top goes back
// to the system. Does nothing unless Prepare ran.
void ReleaseAfterFirstPaint(QWidget* window);

// What ReleaseAfterFirstPaint runs.
void Release();

}  // namespace FirstFrameHeap
