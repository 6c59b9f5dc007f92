/*
 * Reads GIF files in two stages: an index of the frames made at load, and the pixels of one frame
 * decoded when asked for. Load keeps the bytes and has Index note each frame's place, palette,
 * delay and disposal as offsets into them, so the bytes must stay unchanged as long as the frames
 * are used. FrameImage then runs Decode for the colour numbers and paints them on a transparent
 * image of the screen's size. Frames are not laid over each other here; disposal is only recorded.
 */
#include "viewer/TGifFrames.h"

#include <QFile>

namespace {

// Two bytes, low one first: 0x2C 0x01 gives 44 + 256 = 300. The caller makes sure that at + 1 is
// inside the data.
int Word(const QByteArray &b, qsizetype at)
{
    return quint8(b[at]) | (quint8(b[at + 1]) << 8);
}

} // namespace

bool TGifFrames::Load(const QByteArray &bytes)
{
    m_bytes = bytes;
    m_frames.clear();
    // Index sets the global palette only when the file has one, so values from an earlier file
    // must go first.
    m_screen = {};
    m_globalPalette = -1;
    m_globalPaletteSize = 0;
    if (!Index()) {
        m_bytes.clear();
        m_frames.clear();
        return false;
    }
    return true;
}

// Walks the blocks without decompressing anything. Damage after the first frame ends the walk but
// keeps the frames found; false means a bad header or no frame at all.
bool TGifFrames::Index()
{
    const QByteArray &b = m_bytes;
    const qsizetype n = b.size();
    if (n < 13 || !(b.startsWith("GIF87a") || b.startsWith("GIF89a")))
        return false;
    m_screen = QSize(Word(b, 6), Word(b, 8));
    const quint8 packed = quint8(b[10]);
    qsizetype at = 13;
    if (packed & 0x80) {
        // The low three bits give the colour count: 0 means 2 colours, 7 means 256, at three bytes
        // each. A palette running past the end leaves the loop below nothing to read.
        m_globalPaletteSize = 2 << (packed & 7);
        m_globalPalette = at;
        at += 3 * m_globalPaletteSize;
    }
    // Sub-blocks end at a zero length byte; false when the file ends first.
    auto skipBlocks = [&](qsizetype &pos) {
        while (pos < n) {
            const int len = quint8(b[pos]);
            ++pos;
            if (len == 0)
                return true;
            pos += len;
        }
        return false;
    };
    // A graphic control block describes the image after it, so its values wait here and are reset
    // once a frame has taken them.
    TFrame pending;
    while (at < n) {
        const quint8 kind = quint8(b[at++]);
        if (kind == 0x3B)
            break;
        if (kind == 0x21) {
            if (at >= n)
                break;
            const quint8 label = quint8(b[at++]);
            // Here at stays on the block's size byte, since skipBlocks has to start from it. Flags
            // of 0x09 give disposal 2 and a transparent colour; the delay is in hundredths of a
            // second, so 10 becomes 100 ms.
            if (label == 0xF9 && at + 5 < n && quint8(b[at]) >= 4) {
                const quint8 gce = quint8(b[at + 1]);
                pending.disposal = (gce >> 2) & 7;
                pending.delayMs = Word(b, at + 2) * 10;
                pending.transparentIndex = (gce & 1) ? quint8(b[at + 4]) : -1;
            }
            if (!skipBlocks(at))
                break;
            continue;
        }
        if (kind != 0x2C || at + 9 > n)
            break;
        TFrame frame = pending;
        pending = TFrame();
        frame.rect = QRect(Word(b, at), Word(b, at + 2), Word(b, at + 4), Word(b, at + 6));
        const quint8 ipacked = quint8(b[at + 8]);
        at += 9;
        frame.interlaced = ipacked & 0x40;
        if (ipacked & 0x80) {
            frame.paletteSize = 2 << (ipacked & 7);
            frame.paletteOffset = at;
            at += 3 * frame.paletteSize;
        } else {
            frame.paletteSize = m_globalPaletteSize;
            frame.paletteOffset = m_globalPalette;
        }
        // Decode reads the code size byte at dataOffset unchecked and relies on this test.
        if (at >= n)
            break;
        frame.dataOffset = at;
        ++at;
        // A frame cut off by the end of the file is still listed, and Decode gives the part that
        // is there.
        const bool complete = skipBlocks(at);
        m_frames.append(frame);
        if (!complete)
            break;
    }
    if (m_screen.isEmpty() && !m_frames.isEmpty())
        m_screen = m_frames.first().rect.size();
    return !m_frames.isEmpty();
}

// Expands a frame's LZW data into one colour number per pixel, in the order of the file. Data that
// ends early still succeeds once a pixel has come out; an impossible code fails the frame.
bool TGifFrames::Decode(const TFrame &frame, QByteArray &indices) const
{
    const QByteArray &b = m_bytes;
    const qsizetype n = b.size();
    // Sides go up to 65535, so the product needs 64 bits.
    const qint64 pixels = qint64(frame.rect.width()) * frame.rect.height();
    if (pixels <= 0 || pixels > kMaxPixels)
        return false;
    qsizetype at = frame.dataOffset;
    const int minCode = quint8(b[at++]);
    if (minCode < 1 || minCode > 11)
        return false;
    indices = QByteArray(pixels, '\0');

    const int clear = 1 << minCode, end = clear + 1;
    // With minCode 2, codes 0 to 3 are colours, 4 clears, 5 ends, and new strings start at 6 with
    // 3-bit codes.
    int codeSize = minCode + 1, next = end + 1, prev = -1;
    // prefix/suffix tables with the first byte of each string, the usual LZW decoder.
    static thread_local int prefix[4096];
    // Entries from earlier frames remain in the tables, but codes above next are refused, so they
    // are not read before being written again.
    static thread_local quint8 suffix[4096], first[4096];
    static thread_local quint8 stack[4097];
    for (int i = 0; i < clear; ++i) {
        prefix[i] = -1;
        suffix[i] = quint8(i);
        first[i] = quint8(i);
    }
    qint64 out = 0;
    quint32 bits = 0;
    int bitCount = 0, blockLeft = 0;
    while (out < pixels) {
        // Codes are packed from the low bit up and may straddle bytes and sub-blocks, so bits left
        // over are kept between rounds.
        while (bitCount < codeSize) {
            if (blockLeft == 0) {
                if (at >= n)
                    return out > 0;
                blockLeft = quint8(b[at++]);
                if (blockLeft == 0)
                    return out > 0; // short data: the rest stays colour 0, as browsers show it
            }
            if (at >= n)
                return out > 0;
            bits |= quint32(quint8(b[at++])) << bitCount;
            bitCount += 8;
            --blockLeft;
        }
        const int code = int(bits & ((1u << codeSize) - 1));
        bits >>= codeSize;
        bitCount -= codeSize;
        if (code == clear) {
            codeSize = minCode + 1;
            next = end + 1;
            prev = -1;
            continue;
        }
        if (code == end)
            break;
        int cur;
        int depth = 0;
        if (prev < 0) {
            // After a clear no string exists yet, so the first code must be a plain colour.
            if (code >= clear)
                return false;
            stack[depth++] = suffix[code];
            cur = code;
        } else {
            if (code > next || (code == next && next >= 4096))
                return false;
            const bool known = code < next;
            int walk = known ? code : prev;
            while (walk >= 0 && depth < 4096) {
                stack[depth++] = suffix[walk];
                walk = prefix[walk];
            }
            // A code not yet in the table stands for the previous string and its first byte.
            if (!known) {
                // The stack is reversed, so the string's last byte goes to the bottom. With
                // minCode 2, code 1 followed by code 6 gives 1, then 1 1.
                std::copy_backward(stack, stack + depth, stack + depth + 1);
                stack[0] = first[prev];
                ++depth;
            }
            // A full table stops growing and codes stay 12 bits wide until a clear. Before that
            // the width grows as next reaches a power of two: at 8, from 3 bits to 4.
            if (next < 4096) {
                prefix[next] = prev;
                suffix[next] = known ? first[code] : first[prev];
                first[next] = first[prev];
                ++next;
                if (next == (1 << codeSize) && codeSize < 12)
                    ++codeSize;
            }
            cur = code;
        }
        // The string's bytes were collected last to first.
        for (int i = depth - 1; i >= 0 && out < pixels; --i)
            indices[out++] = char(stack[i]);
        prev = cur;
    }
    return true;
}

// One frame alone on a transparent screen; a null image for a bad index, an oversized or empty
// screen, or data that Decode refuses.
QImage TGifFrames::FrameImage(int index) const
{
    if (index < 0 || index >= m_frames.size())
        return {};
    if (qint64(m_screen.width()) * m_screen.height() > kMaxPixels || m_screen.isEmpty())
        return {};
    const TFrame &frame = m_frames.at(index);
    QByteArray indices;
    if (!Decode(frame, indices))
        return {};
    QImage image(m_screen, QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    const int w = frame.rect.width(), h = frame.rect.height();
    // Rows of an interlaced frame come in four passes.
    QVector<int> rows;
    rows.reserve(h);
    // For ten rows the order is 0 8, 4, 2 6, 1 3 5 7 9; rows[i] is where the i-th decoded row
    // belongs.
    if (frame.interlaced) {
        for (int y = 0; y < h; y += 8)
            rows << y;
        for (int y = 4; y < h; y += 8)
            rows << y;
        for (int y = 2; y < h; y += 4)
            rows << y;
        for (int y = 1; y < h; y += 2)
            rows << y;
    } else {
        for (int y = 0; y < h; ++y)
            rows << y;
    }
    const QByteArray &b = m_bytes;
    for (int i = 0; i < h; ++i) {
        const int y = frame.rect.y() + rows[i];
        // Interlaced rows do not come in ascending order, so a row below the screen must not end
        // the loop; columns do ascend, so there a break will do.
        if (y >= m_screen.height())
            continue;
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int sx = frame.rect.x() + x;
            if (sx >= m_screen.width())
                break;
            const int c = quint8(indices[qsizetype(i) * w + x]);
            // Skipped pixels stay transparent. A transparentIndex of -1 matches no colour, and
            // paletteOffset is negative when the file has neither a local nor a global palette.
            if (c == frame.transparentIndex || c >= frame.paletteSize || frame.paletteOffset < 0)
                continue;
            const qsizetype p = frame.paletteOffset + 3 * c;
            if (p + 2 >= b.size())
                continue;
            line[sx] = qRgb(quint8(b[p]), quint8(b[p + 1]), quint8(b[p + 2]));
        }
    }
    return image;
}
