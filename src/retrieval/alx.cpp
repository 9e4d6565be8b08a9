#include "retrieval/alx.h"

#include "platform/text/decode.h"

#include <optional>
#include <string_view>

namespace retrieval {
namespace {

// Descriptor bytes as XML character data, fit for both element text and attribute values. The
// five markup characters become entities. Tab, CR and LF become character references, so that an
// attribute keeps them rather than folding them to spaces. The other C0 controls and U+FFFE/U+FFFF
// have no place in an XML 1.0 document, not even as references, and are dropped.
std::string XmlText(std::string_view bytes) {
    const std::string utf8 = platform::DecodeToUtf8(bytes);
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        switch (c) {
            case '&': out += "&amp;"; continue;
            case '<': out += "&lt;"; continue;
            case '>': out += "&gt;"; continue;
            case '"': out += "&quot;"; continue;
            case '\'': out += "&apos;"; continue;
            case '\t': out += "&#9;"; continue;
            case '\n': out += "&#10;"; continue;
            case '\r': out += "&#13;"; continue;
            default: break;
        }
        if (static_cast<unsigned char>(c) < 0x20) {
            continue;
        }
        // The decoded text is well-formed UTF-8, so U+FFFE and U+FFFF can only appear as these
        // three-byte sequences.
        const std::string_view rest = std::string_view(utf8).substr(i);
        if (rest.starts_with("\xEF\xBF\xBE") || rest.starts_with("\xEF\xBF\xBF")) {
            i += 2;
            continue;
        }
        out += c;
    }
    return out;
}

// The trimmed attribute value, or nothing when the descriptor leaves it out or empty.
std::optional<std::string> Present(std::optional<std::string> value) {
    if (!value || value->empty()) {
        return std::nullopt;
    }
    return value;
}

void AddElement(std::string& out, std::string_view tag, const std::optional<std::string>& value) {
    if (!value) {
        return;
    }
    out += "    <";
    out += tag;
    out += '>';
    out += XmlText(*value);
    out += "</";
    out += tag;
    out += ">\n";
}

}  // namespace

std::string AlxFileBytes(const Descriptor& d, const std::vector<std::string>& storedModuleNames) {
    const auto attribute = [&d](std::string_view key) { return Present(d.Attribute(key)); };

    const std::optional<std::string> name = Present(d.name);
    const std::optional<std::string> id = attribute("RIM-COD-Module-Name");

    std::string out;
    out += "<loader version=\"1.0\">\n";
    out += "  <application id=\"" + XmlText(id ? *id : name.value_or("")) + "\">\n";
    AddElement(out, "name", name);
    AddElement(out, "description", attribute("MIDlet-Description"));
    AddElement(out, "version", attribute("MIDlet-Version"));
    AddElement(out, "vendor", attribute("MIDlet-Vendor"));
    AddElement(out, "copyright", attribute("MIDlet-Copyright"));
    out += "    <fileset Java=\"1.0\">\n";
    out += "      <files>\n";
    for (const std::string& module : storedModuleNames) {
        out += "        " + XmlText(module) + "\n";
    }
    out += "      </files>\n";
    out += "    </fileset>\n";
    out += "  </application>\n";
    out += "</loader>\n";
    return out;
}

}  // namespace retrieval
