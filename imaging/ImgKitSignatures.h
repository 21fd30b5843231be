// The core's own signature tests: standard formats the library knows by their first
// bytes, whether or not it reads them yet. A codec that registers its own test for an
// extension replaces the one here.
#pragma once

#include <cstdint>

#include "imaging/ImgKitCodec.h"

namespace imgkit::sig {

int Tif(const uint8_t* b, ImgKitFile* f);
int Gif(const uint8_t* b, ImgKitFile* f);
int Bmp(const uint8_t* b, ImgKitFile* f);
int Eps(const uint8_t* b, ImgKitFile* f);
int Pdf(const uint8_t* b, ImgKitFile* f);
int Dcx(const uint8_t* b, ImgKitFile* f);
int Jpg(const uint8_t* b, ImgKitFile* f);
int Wpg(const uint8_t* b, ImgKitFile* f);
int Cal(const uint8_t* b, ImgKitFile* f);
int Png(const uint8_t* b, ImgKitFile* f);
int Iff(const uint8_t* b, ImgKitFile* f);
int Fpx(const uint8_t* b, ImgKitFile* f);
int Pcx(const uint8_t* b, ImgKitFile* f);
int Ico(const uint8_t* b, ImgKitFile* f);
int Tga(const uint8_t* b, ImgKitFile* f);
int Wmf(const uint8_t* b, ImgKitFile* f);
int Ica(const uint8_t* b, ImgKitFile* f);
int Mca(const uint8_t* b, ImgKitFile* f);
int Xbm(const uint8_t* b, ImgKitFile* f);
int Xpm(const uint8_t* b, ImgKitFile* f);
int Xwd(const uint8_t* b, ImgKitFile* f);
int Ras(const uint8_t* b, ImgKitFile* f);
int Txt(const uint8_t* b, ImgKitFile* f);
int Psd(const uint8_t* b, ImgKitFile* f);
int Pct(const uint8_t* b, ImgKitFile* f);
int Mac(const uint8_t* b, ImgKitFile* f);
int Dcm(const uint8_t* b, ImgKitFile* f);

}  // namespace imgkit::sig
