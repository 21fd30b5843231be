// The host callbacks through which the drawing toolkit hands a regenerated drawing to the
// band being drawn (see DwgRenderState.h for what they draw with).
#pragma once

#include <string>

#include "dwgkit/DwgKit.h"

namespace dwgrender {

void NoOpCallback(int);
void NoOpPointCallback(int, int);
void NoOpPolygonCallback(const DwgKitPolygonRange*, const int*);
void MoveToCallback(int x, int y);
void LineToCallback(int x, int y);
void PolygonCallback(const DwgKitPolygonRange* range, const int* points);
void SelectColorCallback(int index);
void FontFileCallback(std::string& name, std::string& result);
void XrefFileCallback(std::string& path, std::string& result);
void EntityCallback(int type, DwgKitEntity* rec);
void XrefLoadedCallback(const char* name);
void XrefBeginCallback(const char* name);
void ImageFileCallback(const char* path, DwgKitBlockChain* result);
void ImageRowCallback(const unsigned char* data, int count);

}  // namespace dwgrender
