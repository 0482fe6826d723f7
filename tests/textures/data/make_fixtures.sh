#!/bin/sh
# Makes the decoder test fixtures from three small generated patterns with ImageMagick.
# The patterns are the ones tests/textures/decode_files_test.cpp computes, so each file can be
# compared pixel by pixel with what its writer meant. Run from this folder; needs python3 and
# ImageMagick 6 (convert).
set -e
cd "$(dirname "$0")"

python3 - <<'PY'
W, H = 7, 5
def rgba(x, y):
    return (20 + 33 * x, 15 + 47 * y, (x * y * 29 + 80) % 256, 40 + 30 * x + 7 * y)
def pal16(x, y):
    i = (x + 2 * y) % 16
    return (i * 16, 255 - i * 16, (i * 37) % 256)
def mono(x, y):
    return (255, 255, 255) if (x + y) % 2 else (0, 0, 0)
def grey(x, y):
    return 20 + 30 * x + 5 * y
def pixels(f, n):
    return bytes(v for y in range(H) for x in range(W) for v in f(x, y)[:n])
with open("src_rgb.ppm", "wb") as o:
    o.write(b"P6\n%d %d\n255\n" % (W, H) + pixels(rgba, 3))
with open("src_rgba.pam", "wb") as o:
    o.write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" % (W, H)
            + pixels(rgba, 4))
with open("src_pal16.ppm", "wb") as o:
    o.write(b"P6\n%d %d\n255\n" % (W, H) + pixels(pal16, 3))
with open("src_mono.ppm", "wb") as o:
    o.write(b"P6\n%d %d\n255\n" % (W, H) + pixels(mono, 3))
with open("src_grey.pgm", "wb") as o:
    o.write(b"P5\n%d %d\n255\n" % (W, H) + bytes(grey(x, y) for y in range(H) for x in range(W)))
PY

IM="convert -define png:exclude-chunks=date,time"
cp src_rgb.ppm rgb_binary.ppm
convert src_rgb.ppm -compress none rgb_ascii.ppm

convert src_rgb.ppm BMP3:rgb24.bmp
convert src_rgb.ppm -type Palette -compress none BMP3:pal8.bmp
convert src_rgb.ppm -type Palette -compress RLE BMP3:rle8.bmp
convert src_pal16.ppm -type Palette -colors 16 -compress none BMP3:pal4.bmp
convert src_mono.ppm -monochrome BMP3:pal1.bmp
convert src_rgb.ppm -define bmp:subtype=RGB565 BMP:rgb565.bmp
convert src_rgb.ppm -define bmp:subtype=RGB555 BMP:rgb555.bmp
convert src_rgba.pam BMP:argb32.bmp

# ImageMagick 6 writes Targa rows top first whatever the orientation, and flags them as
# such only for TopLeft; files stored bottom to top are built by hand in the tests.
convert src_rgb.ppm -orient TopLeft -compress none rgb24.tga
convert src_rgb.ppm -orient TopLeft -compress RLE rle24.tga
convert src_rgba.pam -orient TopLeft -compress none argb32.tga
convert src_rgb.ppm -type Palette -orient TopLeft -compress none pal8.tga
convert src_grey.pgm -type Grayscale -orient TopLeft -compress none grey.tga

$IM src_rgb.ppm PNG24:rgb.png
$IM src_rgba.pam PNG32:rgba.png
$IM src_rgba.pam -interlace PNG PNG32:rgba_interlaced.png
$IM src_rgb.ppm PNG48:rgb16.png
$IM src_rgba.pam PNG64:rgba16.png
$IM src_rgb.ppm PNG8:pal.png
$IM src_rgb.ppm -transparent 'rgb(20,15,80)' PNG24:trns.png
$IM src_rgb.ppm -transparent 'rgb(20,15,80)' PNG8:trns_pal.png
$IM src_grey.pgm -type Grayscale PNG:grey.png
$IM src_mono.ppm -monochrome PNG:grey1.png

convert src_rgb.ppm -quality 100 -sampling-factor 1x1 rgb.jpg
convert src_rgb.ppm -quality 100 -sampling-factor 1x1 -interlace JPEG rgb_progressive.jpg
convert src_grey.pgm -quality 100 grey.jpg
convert src_rgb.ppm -colorspace CMYK -quality 100 cmyk.jpg

convert src_rgba.pam -define dds:compression=none -define dds:mipmaps=2 argb32.dds
convert src_rgb.ppm -define dds:compression=dxt1 -define dds:mipmaps=0 dxt1.dds

rm -f src_rgb.ppm src_rgba.pam src_pal16.ppm src_mono.ppm src_grey.pgm
