#!/usr/bin/env python3
"""Reads the manifest out of built Windows programs, as Windows does before it starts them,
and fails unless each holds exactly the project's manifest: resource type 24, id 1, the
bytes of resources/settings_converter.manifest, declaring the UTF-8 code page and
asInvoker and nothing else. Works on 32- and 64-bit programs alike, without running them.

    check_manifest.py MANIFEST PROGRAM...
"""
import struct
import sys
import xml.etree.ElementTree as ElementTree

RT_MANIFEST = 24
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
SETTINGS_2019 = "{http://schemas.microsoft.com/SMI/2019/WindowsSettings}"

# Every element the manifest may hold: no Common Controls 6 dependency, no DPI awareness,
# no supportedOS (which would change how Windows treats the program in other ways).
EXPECTED_ELEMENTS = [
    ASM_V1 + "assembly",
    ASM_V3 + "trustInfo",
    ASM_V3 + "security",
    ASM_V3 + "requestedPrivileges",
    ASM_V3 + "requestedExecutionLevel",
    ASM_V3 + "application",
    ASM_V3 + "windowsSettings",
    SETTINGS_2019 + "activeCodePage",
]


def resources(image):
    """{type: {id: bytes}} of a PE image's resource section (ids and types as numbers or
    names)."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE image")
    sections, optional_size = struct.unpack_from("<H12xH", image, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", image, optional)[0]
    directories = optional + (96 if magic == 0x10B else 112)
    root_rva, _ = struct.unpack_from("<II", image, directories + 2 * 8)
    table = optional + optional_size
    spans = [struct.unpack_from("<8xIIII", image, table + 40 * i) for i in range(sections)]

    def offset(rva):
        for size, address, raw_size, raw in spans:
            if address <= rva < address + max(size, raw_size):
                return raw + rva - address
        raise ValueError("address 0x%x is in no section" % rva)

    if root_rva == 0:
        return {}
    root = offset(root_rva)

    def name(value):
        if value & 0x80000000:
            at = root + (value & 0x7FFFFFFF)
            length = struct.unpack_from("<H", image, at)[0]
            return image[at + 2:at + 2 + 2 * length].decode("utf-16-le")
        return value

    def entries(directory):
        named, numbered = struct.unpack_from("<12xHH", image, directory)
        for i in range(named + numbered):
            key, target = struct.unpack_from("<II", image, directory + 16 + 8 * i)
            yield name(key), target

    found = {}
    for kind, kind_target in entries(root):
        for ident, ident_target in entries(root + (kind_target & 0x7FFFFFFF)):
            languages = list(entries(root + (ident_target & 0x7FFFFFFF)))
            if len(languages) != 1:
                raise ValueError("resource %s/%s has %d languages" % (kind, ident, len(languages)))
            data_rva, size = struct.unpack_from("<II", image, root + languages[0][1])
            found.setdefault(kind, {})[ident] = image[offset(data_rva):offset(data_rva) + size]
    return found


def problems(program, expected):
    with open(program, "rb") as file:
        manifests = resources(file.read()).get(RT_MANIFEST, {})
    if list(manifests) != [1]:
        return ["manifests %s, expected exactly id 1" % sorted(manifests, key=str)]
    text = manifests[1]
    found = []
    if text != expected:
        found.append("manifest 1 differs from the project's manifest")
    root = ElementTree.fromstring(text)
    elements = [element.tag for element in root.iter()]
    if elements != EXPECTED_ELEMENTS:
        found.append("manifest elements %s, expected %s" % (elements, EXPECTED_ELEMENTS))
    code_page = root.find(".//%sactiveCodePage" % SETTINGS_2019)
    if code_page is None or code_page.text != "UTF-8":
        found.append("no activeCodePage UTF-8 in the 2019 WindowsSettings namespace")
    level = root.find(".//%srequestedExecutionLevel" % ASM_V3)
    if level is None or level.attrib != {"level": "asInvoker", "uiAccess": "false"}:
        found.append("no requestedExecutionLevel asInvoker")
    return found


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    with open(sys.argv[1], "rb") as file:
        expected = file.read()
    failed = False
    for program in sys.argv[2:]:
        try:
            found = problems(program, expected)
        except (OSError, ValueError, struct.error, ElementTree.ParseError) as error:
            found = ["cannot read its manifest: %s" % error]
        for problem in found:
            print("%s: %s" % (program, problem))
        if found:
            failed = True
        else:
            print("%s: manifest 1 is the project's (UTF-8 code page, asInvoker, nothing else)"
                  % program)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
