#!/usr/bin/python3
"""Writes the password-protected documents of the word-processor print tests with LibreOffice itself:

  make_protected.py FOLDER

PROTECTED.doc (Word 97-2003) and PROTECTED.odt (OpenDocument text), each opened only with the password "secret"
and holding the words "Protected words", are written by LibreOffice. LibreOffice Writer on its own cannot encrypt
the Office Open XML kinds: PROTECTED.docx and PROTECTED.xlsx are the container that every encrypted one of them is
stored in (a compound file of the streams EncryptionInfo and EncryptedPackage, the agile encryption header and
random bytes in place of the encrypted package). PLAIN.doc is the Word 97-2003 document without a password. The files in the protected/ folder beside this script were made
so; run it again to remake them.
"""

import os
import random
import struct
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException


def props(**values):
    result = []
    for name, value in values.items():
        p = PropertyValue()
        p.Name = name
        p.Value = value
        result.append(p)
    return tuple(result)


def compound_file(streams):
    """A compound file (version 3, 512-byte sectors) of the given streams, each at least 4096 bytes long so that
    all of them stand in ordinary sectors."""
    sector = 512
    free, end, fat_sector = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD
    fat = [fat_sector, end]  # sector 0 the allocation table, sector 1 the directory
    data = b""
    entries = []
    for name, content in streams:
        assert len(content) >= 4096
        padded = content + b"\0" * (-len(content) % sector)
        first = len(fat)
        count = len(padded) // sector
        fat += [first + i + 1 for i in range(count - 1)] + [end]
        data += padded
        entries.append((name, first, len(content)))
    assert len(fat) <= sector // 4
    fat += [free] * (sector // 4 - len(fat))

    def entry(name, kind, left, right, child, start, size):
        encoded = (name + "\0").encode("utf-16-le")
        return (encoded.ljust(64, b"\0") + struct.pack("<HBB", len(encoded), kind, 1) +
                struct.pack("<III", left, right, child) + b"\0" * 16 + b"\0" * 4 + b"\0" * 16 +
                struct.pack("<IQ", start, size))
    none = 0xFFFFFFFF
    directory = entry("Root Entry", 5, none, none, 1, end, 0)
    # The first stream is the root's child, the second its right sibling (names compare by length first).
    directory += entry(entries[0][0], 2, none, 2 if len(entries) > 1 else none, none, entries[0][1], entries[0][2])
    if len(entries) > 1:
        directory += entry(entries[1][0], 2, none, none, none, entries[1][1], entries[1][2])
    directory = directory.ljust(sector, b"\0")
    header = (b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 16 + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) +
              b"\0" * 6 + struct.pack("<IIIIIIIII", 0, 1, 1, 0, 4096, end, 0, end, 0) +
              struct.pack("<I", 0) + struct.pack("<I", free) * 108)
    return header + struct.pack("<%dI" % (sector // 4), *fat) + directory + data


def encrypted_office_open_xml(path):
    descriptor = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n<encryption '
                  'xmlns="http://schemas.microsoft.com/office/2006/encryption" '
                  'xmlns:p="http://schemas.microsoft.com/office/2006/keyEncryptor/password"><keyData saltSize="16" '
                  'blockSize="16" keyBits="256" hashSize="64" cipherAlgorithm="AES" cipherChaining="ChainingModeCBC" '
                  'hashAlgorithm="SHA512" saltValue="AAAAAAAAAAAAAAAAAAAAAA=="/><keyEncryptors><keyEncryptor '
                  'uri="http://schemas.microsoft.com/office/2006/keyEncryptor/password"><p:encryptedKey '
                  'spinCount="100000" saltSize="16" blockSize="16" keyBits="256" hashSize="64" cipherAlgorithm="AES" '
                  'cipherChaining="ChainingModeCBC" hashAlgorithm="SHA512" saltValue="AAAAAAAAAAAAAAAAAAAAAA=="/>'
                  '</keyEncryptor></keyEncryptors></encryption>')
    info = struct.pack("<HHI", 4, 4, 0x40) + descriptor.encode("utf-8")
    info += b" " * (4096 - len(info))
    generator = random.Random(4)
    package = struct.pack("<Q", 8192) + bytes(generator.getrandbits(8) for _ in range(8192))
    with open(path, "wb") as f:
        f.write(compound_file([("EncryptionInfo", info), ("EncryptedPackage", package)]))


def main(folder):
    folder = os.path.abspath(folder)
    for name in ("PROTECTED.docx", "PROTECTED.xlsx"):
        encrypted_office_open_xml(os.path.join(folder, name))
    with tempfile.TemporaryDirectory() as profile:
        pipe = "vask-protected-%d" % os.getpid()
        office = subprocess.Popen(["soffice", "--headless", "--invisible", "--nologo", "--norestore", "--nodefault",
                                   "--nolockcheck", "-env:UserInstallation=" + uno.systemPathToFileUrl(profile),
                                   "--accept=pipe,name=%s;urp;StarOffice.ComponentContext" % pipe],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        for _ in range(600):
            try:
                ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
                break
            except NoConnectException:
                time.sleep(0.05)
        desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
        try:
            text = desktop.loadComponentFromURL("private:factory/swriter", "_blank", 0, props(Hidden=True))
            text.Text.setString("Protected words")
            for name, kind in (("PROTECTED.doc", "MS Word 97"), ("PROTECTED.odt", "writer8")):
                text.storeToURL(uno.systemPathToFileUrl(os.path.join(folder, name)),
                                props(FilterName=kind, Password="secret"))
            # The same without a password, to show that only the password is refused.
            text.storeToURL(uno.systemPathToFileUrl(os.path.join(folder, "PLAIN.doc")), props(FilterName="MS Word 97"))
            text.close(True)
        finally:
            try:
                desktop.terminate()
            except Exception:
                pass
            office.wait(30)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
