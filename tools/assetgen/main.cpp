// assetgen: writes the program's world (five ".QM" models, the cockpit overlay, the sprite
// sheet and every picture the models' materials name) into one directory, the directory
// the program runs from. Deterministic: the same files on every run.
#include <cstdio>
#include <functional>
#include <string>

#include "image_files.h"
#include "models.h"
#include "paint.h"

namespace {

// One picture file: its name, how it is painted and how it is stored. Between them the
// pictures use every format and layout the texture decoders read.
struct PictureFile {
  const char* name;
  std::function<Picture()> paint;
  std::function<bool(const std::string&, const Picture&, std::string*)> write;
};

auto Tga(int bits, TgaLayout layout) {
  return [=](const std::string& path, const Picture& p, std::string* error) {
    return WriteTga(path, p, bits, layout, error);
  };
}
auto Dds(DdsPixels pixels) {
  return [=](const std::string& path, const Picture& p, std::string* error) {
    return WriteDds(path, p, pixels, error);
  };
}
auto Jpeg(int quality) {
  return [=](const std::string& path, const Picture& p, std::string* error) {
    return WriteJpeg(path, p, quality, error);
  };
}

const PictureFile kPictures[] = {
    {"cockpit.tga", PaintCockpit, Tga(32, TgaLayout::Raw)},
    {"texture1.tga", [] { return PaintSpriteSheet(256); }, Tga(32, TgaLayout::RunLength)},
    {"starfield.dds", [] { return PaintStarfield(1024, 1024); }, Dds(DdsPixels::A8R8G8B8)},
    {"nebula.png", [] { return PaintNebula(1024, 512); }, WritePng},
    {"hull1.tga",
     [] {
       return PaintHull(256, {0xFFB8BEC8, 0xFF2050C0, 0xFF404858, 3});
     },
     Tga(24, TgaLayout::Raw)},
    {"hull2.tga",
     [] {
       return PaintHull(256, {0xFF902418, 0xFFE0B020, 0xFF301010, 4});
     },
     Tga(24, TgaLayout::RunLength)},
    {"engine.bmp", [] { return PaintEngineMetal(128); }, WriteBmp},
    {"canopy.png", [] { return PaintCanopyGlass(128); }, WritePng},
    {"glow.ppm", [] { return PaintGlow(64, 0xFFFFF0C0, 0xFFFF6010); }, WritePpm},
    {"hqhull.jpg",
     [] {
       return PaintHull(256, {0xFF8A9098, 0xFF5A6A80, 0xFF3A3E46, 9});
     },
     Jpeg(90)},
    {"hqlights.dds", [] { return PaintCarrierLights(128); }, Dds(DdsPixels::Dxt1)},
    {"rock.jpg", [] { return PaintRock(128); }, Jpeg(85)},
};

const struct {
  const char* name;
  Model (*build)();
} kModels[] = {
    {"spacesmall2.QM", BuildBackdrop}, {"4small.QM", BuildFighter2},
    {"1small.QM", BuildFighter1},      {"hqsmall.QM", BuildCarrier},
    {"spaceset.QM", BuildAsteroids},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: assetgen OUTPUT_DIRECTORY\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  std::string error;
  for (const PictureFile& file : kPictures) {
    if (!file.write(dir + file.name, file.paint(), &error)) {
      fprintf(stderr, "assetgen: %s\n", error.c_str());
      return 1;
    }
  }
  for (const auto& model : kModels) {
    if (!WriteQm(dir + model.name, model.build(), &error)) {
      fprintf(stderr, "assetgen: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
