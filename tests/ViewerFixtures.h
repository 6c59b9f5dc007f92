/*
 * Builds complete GIF, WAV, AVI and PNG files in memory, so tests need no stored media. MakeGif
 * turns the colour indices of its TTestGifFrame list into data blocks by way of Lzw. MakeWav and
 * MakeAvi write RIFF chunks with the low byte first, while MakeClaimingPng writes big-endian
 * chunks, each closed by a Crc32. The caller must give sizes, indices and palettes that fit
 * together.
 */
#pragma once

// Media and picture files that the viewer tests write themselves.

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QRect>
#include <QVector>
#include <QtEndian>

#include <cmath>
#include <optional>

/// One frame of a GIF made by MakeGif: colour indices row by row over its rectangle.
struct TTestGifFrame
{
    QRect rect;
    int disposal = 0;
    int delayCs = 10;
    int transparentIndex = -1;
    // One byte for each pixel of rect, in display order even when interlaced is set; MakeGif
    // reorders the rows itself.
    QByteArray indices;
    QVector<QColor> localPalette; ///< empty: the global one
    bool interlaced = false;
};

namespace ViewerFixtures {

inline void PutWord(QByteArray &out, int v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

// At least 1, the smallest table GIF can state: 2 colours give 1, 3 or 4 give 2, 5 give 3. A GIF
// table ends at 256 colours, 8 bits.
inline int PaletteBits(int colours)
{
    int bits = 1;
    while ((1 << bits) < colours)
        ++bits;
    return bits;
}

// A table size is a power of two, so the rest is filled with black: 3 colours at 2 bits write 4
// entries, 12 bytes.
inline void PutPalette(QByteArray &out, const QVector<QColor> &palette, int bits)
{
    for (int i = 0; i < (1 << bits); ++i) {
        const QColor c = i < palette.size() ? palette[i] : QColor(Qt::black);
        out.append(char(c.red()));
        out.append(char(c.green()));
        out.append(char(c.blue()));
    }
}

/// LZW data that never lets the code width grow: a clear code every few literals.
inline QByteArray Lzw(const QByteArray &indices, int minCode)
{
    const int clear = 1 << minCode, end = clear + 1, width = minCode + 1;
    // A decoder adds a table entry for each literal after the first since a clear. With minCode 2,
    // codes have 3 bits and free ones start at 6; a run of 2 adds just entry 6, so the table never
    // reaches the point where codes would take 4 bits.
    const int run = std::max(1, (1 << minCode) - 2);
    QByteArray bytes;
    quint32 bits = 0;
    int count = 0;
    // Packs codes from the low bit up, as GIF wants. With 3-bit codes, 4, 1, 1 make 4 + 8 + 64 =
    // 76, so byte 0x4C goes out and one bit waits.
    auto put = [&](int code) {
        bits |= quint32(code) << count;
        count += width;
        while (count >= 8) {
            bytes.append(char(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    };
    for (qsizetype i = 0; i < indices.size(); ++i) {
        if (i % run == 0)
            put(clear);
        put(quint8(indices[i]));
    }
    put(end);
    if (count > 0)
        bytes.append(char(bits & 0xFF));
    QByteArray blocks;
    blocks.append(char(minCode));
    // Sub-blocks carry a one-byte length, so 300 bytes go out as 255 and 45. The zero length after
    // the loop ends the image data.
    for (qsizetype i = 0; i < bytes.size(); i += 255) {
        const QByteArray part = bytes.mid(i, 255);
        blocks.append(char(part.size()));
        blocks.append(part);
    }
    blocks.append('\0');
    return blocks;
}

/// A GIF89a file with a global palette, a loop extension and the given frames.
inline QByteArray
MakeGif(QSize screen, const QVector<QColor> &palette, const QVector<TTestGifFrame> &frames)
{
    QByteArray out("GIF89a");
    PutWord(out, screen.width());
    PutWord(out, screen.height());
    const int bits = PaletteBits(palette.size());
    // The top bit announces a global palette, and its size goes in as bits - 1: 4 colours give
    // 0x80 | 0x10 | 1 = 0x91.
    out.append(char(0x80 | ((bits - 1) << 4) | (bits - 1)));
    out.append('\0');
    out.append('\0');
    PutPalette(out, palette, bits);
    out.append(QByteArray::fromHex("21FF0B4E45545343415045322E300301000000"));
    for (const TTestGifFrame &f : frames) {
        out.append(char(0x21));
        out.append(char(0xF9));
        out.append(char(4));
        out.append(char((f.disposal << 2) | (f.transparentIndex >= 0 ? 1 : 0)));
        PutWord(out, f.delayCs);
        out.append(char(f.transparentIndex >= 0 ? f.transparentIndex : 0));
        out.append('\0');
        out.append(char(0x2C));
        PutWord(out, f.rect.x());
        PutWord(out, f.rect.y());
        PutWord(out, f.rect.width());
        PutWord(out, f.rect.height());
        int codeBits = bits;
        char packed = f.interlaced ? 0x40 : 0;
        if (!f.localPalette.isEmpty()) {
            codeBits = PaletteBits(f.localPalette.size());
            packed |= char(0x80 | (codeBits - 1));
        }
        out.append(packed);
        if (!f.localPalette.isEmpty())
            PutPalette(out, f.localPalette, codeBits);
        QByteArray indices = f.indices;
        if (f.interlaced) {
            // Stored rows go pass by pass.
            QByteArray stored;
            const int w = f.rect.width(), h = f.rect.height();
            // For 10 rows the passes store 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9.
            for (const auto &[start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
                for (int y = start; y < h; y += step)
                    stored.append(f.indices.mid(qsizetype(y) * w, w));
            indices = stored;
        }
        // GIF allows no LZW code size under 2, so a two-colour palette is still coded with 2.
        out.append(Lzw(indices, std::max(2, codeBits)));
    }
    out.append(char(0x3B));
    return out;
}

/// A frame of one colour.
inline TTestGifFrame SolidFrame(QRect rect, int index, int disposal, int transparent = -1)
{
    TTestGifFrame f;
    f.rect = rect;
    f.disposal = disposal;
    f.transparentIndex = transparent;
    f.indices = QByteArray(qsizetype(rect.width()) * rect.height(), char(index));
    return f;
}

/// A 16-bit mono WAV of a tone.
inline QByteArray MakeWav(double seconds, int rate = 8000)
{
    const int samples = int(seconds * rate);
    QByteArray data;
    data.reserve(samples * 2);
    for (int i = 0; i < samples; ++i) {
        const qint16 s = qint16(6000 * std::sin(i * 2 * M_PI * 440 / rate));
        data.append(char(s & 0xFF));
        data.append(char((s >> 8) & 0xFF));
    }
    QByteArray out("RIFF");
    auto put32 = [&](quint32 v) {
        for (int k = 0; k < 4; ++k)
            out.append(char((v >> (8 * k)) & 0xFF));
    };
    auto put16 = [&](quint16 v) {
        out.append(char(v & 0xFF));
        out.append(char(v >> 8));
    };
    // Counts all bytes after this field: 4 for WAVE, 24 for the fmt chunk and 8 for the data
    // header make 36.
    put32(36 + data.size());
    out.append("WAVEfmt ");
    put32(16);
    put16(1);
    put16(1);
    put32(rate);
    put32(rate * 2);
    put16(2);
    put16(16);
    out.append("data");
    put32(data.size());
    out.append(data);
    return out;
}

/// An uncompressed AVI of \a frames 24-bit frames at \a fps: each frame one colour, running from
/// dark to light, so that a picture can be told from the one before.
inline QByteArray MakeAvi(QSize size, int frames, int fps = 10)
{
    QByteArray out;
    auto put32 = [](QByteArray &b, quint32 v) {
        for (int k = 0; k < 4; ++k)
            b.append(char((v >> (8 * k)) & 0xFF));
    };
    auto put16 = [](QByteArray &b, quint16 v) {
        b.append(char(v & 0xFF));
        b.append(char(v >> 8));
    };
    // An odd body gets a pad byte that the size does not count: 3 bytes take 12 in the file, with
    // 3 as the size.
    auto chunk = [&](const char *id, const QByteArray &body) {
        QByteArray c(id, 4);
        put32(c, quint32(body.size()));
        c.append(body);
        if (body.size() % 2)
            c.append('\0');
        return c;
    };
    auto list = [&](const char *type, const QByteArray &body) {
        return chunk("LIST", QByteArray(type, 4) + body);
    };
    // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 and takes 16.
    const int rowBytes = (size.width() * 3 + 3) & ~3;
    const quint32 frameBytes = quint32(rowBytes) * size.height();

    QByteArray avih;
    put32(avih, 1000000 / fps);
    put32(avih, frameBytes * fps);
    put32(avih, 0);
    put32(avih, 0x10); // has an index
    put32(avih, frames);
    put32(avih, 0);
    put32(avih, 1);
    put32(avih, frameBytes);
    put32(avih, size.width());
    put32(avih, size.height());
    for (int k = 0; k < 4; ++k)
        put32(avih, 0);

    QByteArray strh("vids", 4);
    strh.append("DIB ", 4);
    put32(strh, 0);
    put16(strh, 0);
    put16(strh, 0);
    put32(strh, 0);
    put32(strh, 1);
    put32(strh, fps);
    put32(strh, 0);
    put32(strh, frames);
    put32(strh, frameBytes);
    put32(strh, 0xFFFFFFFF);
    put32(strh, 0);
    put16(strh, 0);
    put16(strh, 0);
    put16(strh, quint16(size.width()));
    put16(strh, quint16(size.height()));

    QByteArray strf;
    put32(strf, 40);
    put32(strf, size.width());
    put32(strf, size.height());
    put16(strf, 1);
    put16(strf, 24);
    put32(strf, 0);
    put32(strf, frameBytes);
    put32(strf, 0);
    put32(strf, 0);
    put32(strf, 0);
    put32(strf, 0);

    const QByteArray hdrl =
        list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)));

    QByteArray movi("movi", 4), idx1;
    for (int f = 0; f < frames; ++f) {
        // Five frames get 40, 90, 140, 190 and 240. max() keeps a single frame from dividing by
        // zero; it gets 40.
        const char level = char(40 + (200 * f) / std::max(1, frames - 1));
        // Taken before the chunk is appended and counted from the movi tag, so the first frame is
        // at 4.
        const quint32 offset = quint32(movi.size());
        movi.append(chunk("00db", QByteArray(frameBytes, level)));
        idx1.append("00db", 4);
        put32(idx1, 0x10);
        put32(idx1, offset);
        put32(idx1, frameBytes);
    }
    // movi already starts with its type, so it goes through chunk; list would add a second tag.
    out = QByteArray("AVI ", 4) + hdrl + chunk("LIST", movi) + chunk("idx1", idx1);
    QByteArray riff("RIFF", 4);
    put32(riff, quint32(out.size()));
    return riff + out;
}

// The bitwise CRC-32 that PNG uses. 0 - (crc & 1) is all ones when the low bit is set and 0
// otherwise, so the polynomial is applied without a branch. Empty input gives 0.
inline quint32 Crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFF;
    for (char ch : bytes) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

/// A PNG whose header claims \a width × \a height, with a tiny data chunk.
inline QByteArray MakeClaimingPng(quint32 width, quint32 height)
{
    QByteArray out = QByteArray::fromHex("89504E470D0A1A0A");
    auto chunk = [&](const char *type, const QByteArray &body) {
        // PNG takes the CRC over type and body but not the length, so the two are joined first.
        QByteArray typed(type);
        typed.append(body);
        quint32 len = qToBigEndian(quint32(body.size()));
        out.append(reinterpret_cast<const char *>(&len), 4);
        out.append(typed);
        quint32 crc = qToBigEndian(Crc32(typed));
        out.append(reinterpret_cast<const char *>(&crc), 4);
    };
    QByteArray ihdr;
    quint32 w = qToBigEndian(width), h = qToBigEndian(height);
    ihdr.append(reinterpret_cast<const char *>(&w), 4);
    ihdr.append(reinterpret_cast<const char *>(&h), 4);
    ihdr.append(QByteArray::fromHex("0802000000"));
    chunk("IHDR", ihdr);
    // This chunk does not grow with the claimed size: the file has 65 bytes whatever width and
    // height say.
    chunk("IDAT", QByteArray::fromHex("789c030000000001"));
    chunk("IEND", {});
    return out;
}

} // namespace ViewerFixtures
