#pragma once
// The key text of the content cipher (filter id 0x3000000). The content tools encipher the game's
// libraries with the same text, so it never changes once content has shipped.
constexpr const char kContentKey[] =
    ".H-33Mm_D+K5AueubDnLiBs2BGU9uG8YFdZ_93zftCf_ZW3Cpdn=fmzJRN2AP4e?*HNEAV7s+RR3zJow"
    "MsUVsaDNHtJKAw:sLccB!i_GSkX-g!LcMjxJrqp8u4U:=j-nZjxYj4App8K:ztzq+xA3_:KSBwguvV=F"
    "emLjvkffmE;oPPEQPYMFU-pPxVBocqyP7m4Z*f5T=_s3m4octqWHm75RX*N8P5M.Ktk=+cbpvX:y6JZp"
    "+rHxxzbXG8t";
static_assert(sizeof(kContentKey) == 252, "the content key is 251 characters");
