// The learned networks' weights, built into the program as one binary Qt resource bundle
// (rcc --binary; its path comes from the build as TABLA_NETWORKS_RCC). network.cpp registers it
// at the first network that is asked for, so a program that never asks never reads it.
//
// The bundle lies in a section of its own, on boundaries of 64 kB both sides: when the program
// touches a page of its read-only data, Linux maps the cached pages around it, in windows of
// 64 kB, into the process as well. Nothing the program reads at start shares such a window
// with the weights, so their quarter of a megabyte stays out of its resident memory.
#if defined(_WIN32)
    .section .tablanw, "dr"
    .balign 16
#else
    .section .tabla.networks, "a", @progbits
    .balign 65536
#endif
    .globl tabla_networks_rcc
tabla_networks_rcc:
    .incbin TABLA_NETWORKS_RCC
#if !defined(_WIN32)
    .balign 65536
    .section .note.GNU-stack, "", @progbits
#endif
