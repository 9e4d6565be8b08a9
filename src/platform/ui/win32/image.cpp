// Images: read from the executable's resources or from a file, decoded by the Windows Imaging
// Component, which Windows ships since XP SP3 with decoders for JPEG, GIF and PNG.
#include "platform/text/win32/wide.h"
#include "platform/ui/win32/win32_widget.h"

#include <shlwapi.h>
#include <wincodec.h>

#include <algorithm>

namespace platform::ui::detail {
namespace {

// Releases a COM interface when it goes out of scope.
template <class T>
class Com {
public:
    Com() = default;
    ~Com() {
        if (pointer_ != nullptr) pointer_->Release();
    }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    T** Out() { return &pointer_; }
    T* operator->() const { return pointer_; }
    T* Get() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

private:
    T* pointer_ = nullptr;
};

constexpr std::string_view kResourcePrefix = ":/";

// CLSID_WICImagingFactory1: the factory Windows 7 has (the second one came with Windows 8).
bool MakeFactory(Com<IWICImagingFactory>& factory) {
    return SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory1, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IWICImagingFactory, reinterpret_cast<void**>(factory.Out())));
}

// Copies `source`, converted to premultiplied BGRA, into a Bitmap.
std::optional<Bitmap> CopyPixels(IWICImagingFactory& factory, IWICBitmapSource& source) {
    Com<IWICFormatConverter> converter;
    if (FAILED(factory.CreateFormatConverter(converter.Out())) ||
        FAILED(converter->Initialize(&source, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)))
        return std::nullopt;
    UINT width = 0;
    UINT height = 0;
    if (FAILED(converter->GetSize(&width, &height)) || width == 0 || height == 0) return std::nullopt;
    Bitmap bitmap;
    bitmap.width = static_cast<int>(width);
    bitmap.height = static_cast<int>(height);
    bitmap.pixels.resize(std::size_t{width} * height * 4);
    if (FAILED(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(bitmap.pixels.size()),
                                     bitmap.pixels.data())))
        return std::nullopt;
    return bitmap;
}

// The resource compiler's name for an image: its path upper-cased, with every character other than a
// letter or a digit turned into "_" ("images/header@2x.jpg" is IMAGES_HEADER_2X_JPG).
std::wstring ResourceNameOf(std::string_view path) {
    std::wstring name;
    name.reserve(path.size());
    for (const char c : path) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        name += letter ? static_cast<wchar_t>(c >= 'a' ? c - 'a' + 'A' : c) : digit ? static_cast<wchar_t>(c) : L'_';
    }
    return name;
}

std::optional<std::string> ReadResource(std::string_view path) {
    const HMODULE module = GetModuleHandleW(nullptr);
    const HRSRC resource = FindResourceW(module, ResourceNameOf(path).c_str(), MAKEINTRESOURCEW(10));  // RT_RCDATA
    if (resource == nullptr) return std::nullopt;
    const HGLOBAL loaded = LoadResource(module, resource);
    const void* data = loaded == nullptr ? nullptr : LockResource(loaded);
    if (data == nullptr) return std::nullopt;
    return std::string(static_cast<const char*>(data), SizeofResource(module, resource));
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    // The path read as the file layer reads it, so that a picture stored under a name from
    // descriptor bytes is found where it was written.
    const HANDLE file = CreateFileW(WideFromBytes(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string bytes;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file, &size) && size.QuadPart < (LONGLONG{1} << 30)) {
        bytes.resize(static_cast<std::size_t>(size.QuadPart));
        DWORD read = 0;
        if (!::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) read = 0;
        bytes.resize(read);
    }
    CloseHandle(file);
    if (bytes.empty()) return std::nullopt;
    return bytes;
}

}  // namespace

std::optional<std::string> ReadImageBytes(const std::string& path) {
    if (path.rfind(kResourcePrefix, 0) == 0) return ReadResource(std::string_view(path).substr(kResourcePrefix.size()));
    return ReadWholeFile(path);
}

std::optional<Bitmap> DecodeImage(std::string_view bytes) {
    Com<IWICImagingFactory> factory;
    if (bytes.empty() || !MakeFactory(factory)) return std::nullopt;
    Com<IStream> stream;
    *stream.Out() = SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
    Com<IWICBitmapDecoder> decoder;
    Com<IWICBitmapFrameDecode> frame;
    if (!stream ||
        FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                                decoder.Out())) ||
        FAILED(decoder->GetFrame(0, frame.Out())))
        return std::nullopt;
    return CopyPixels(*factory.Get(), *frame.Get());
}

std::optional<Bitmap> LoadImageAt(const std::string& path) {
    const std::optional<std::string> bytes = ReadImageBytes(path);
    return bytes ? DecodeImage(*bytes) : std::nullopt;
}

// Fant interpolation averages the pixels a smaller copy folds together, and blends neighbours in
// a larger one; premultiplied colours keep transparent edges from darkening.
Bitmap Scaled(const Bitmap& source, int width, int height) {
    if (source.Empty() || width <= 0 || height <= 0) return {};
    if (width == source.width && height == source.height) return source;
    Com<IWICImagingFactory> factory;
    Com<IWICBitmap> original;
    Com<IWICBitmapScaler> scaler;
    if (!MakeFactory(factory) ||
        FAILED(factory->CreateBitmapFromMemory(static_cast<UINT>(source.width), static_cast<UINT>(source.height),
                                               GUID_WICPixelFormat32bppPBGRA, static_cast<UINT>(source.width) * 4,
                                               static_cast<UINT>(source.pixels.size()),
                                               const_cast<BYTE*>(source.pixels.data()), original.Out())) ||
        FAILED(factory->CreateBitmapScaler(scaler.Out())) ||
        FAILED(scaler->Initialize(original.Get(), static_cast<UINT>(width), static_cast<UINT>(height),
                                  WICBitmapInterpolationModeFant)))
        return {};
    return CopyPixels(*factory.Get(), *scaler.Get()).value_or(Bitmap{});
}

HBITMAP ToDib(const Bitmap& bitmap) {
    if (bitmap.Empty()) return nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = bitmap.width;
    info.bmiHeader.biHeight = -bitmap.height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dib != nullptr) std::copy(bitmap.pixels.begin(), bitmap.pixels.end(), static_cast<std::uint8_t*>(bits));
    return dib;
}

// Icons take straight alpha: the colours are divided by their coverage again.
HICON ToIcon(const Bitmap& bitmap) {
    Bitmap straight = bitmap;
    for (std::size_t i = 0; i + 3 < straight.pixels.size(); i += 4) {
        const unsigned alpha = straight.pixels[i + 3];
        if (alpha == 0 || alpha == 255) continue;
        for (std::size_t c = 0; c < 3; ++c)
            straight.pixels[i + c] = static_cast<std::uint8_t>(std::min(255u, straight.pixels[i + c] * 255u / alpha));
    }
    const HBITMAP colour = ToDib(straight);
    if (colour == nullptr) return nullptr;
    // An empty AND mask: the colour bitmap's alpha alone says what is transparent.
    const std::vector<std::uint8_t> clear(static_cast<std::size_t>((bitmap.width + 15) / 16 * 2 * bitmap.height));
    const HBITMAP mask = CreateBitmap(bitmap.width, bitmap.height, 1, 1, clear.data());
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = colour;
    info.hbmMask = mask;
    const HICON icon = CreateIconIndirect(&info);
    DeleteObject(colour);
    DeleteObject(mask);
    return icon;
}

}  // namespace platform::ui::detail
