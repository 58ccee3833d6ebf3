#!/usr/bin/env python3
"""Writes a .tar.gz or .zip package again so that the same files make the
same bytes: members in name order, owned by root (uid and gid 0), every
member time EPOCH (when given; else each keeps its own), the modes kept, no
extra fields in the .zip and no name or time in the gzip header.

Usage: reproducible_archive.py ARCHIVE [EPOCH]
"""
import gzip
import io
import sys
import tarfile
import time
import zipfile


def rewrite_tar_gz(path, epoch):
    with tarfile.open(path, "r:gz") as source:
        members = [(m, source.extractfile(m).read() if m.isfile() else None)
                   for m in source.getmembers()]
    out = io.BytesIO()
    with gzip.GzipFile(filename="", mode="wb", fileobj=out, compresslevel=9, mtime=0) as packed:
        with tarfile.open(fileobj=packed, mode="w", format=tarfile.GNU_FORMAT) as target:
            for member, data in sorted(members, key=lambda entry: entry[0].name):
                member.uid = member.gid = 0
                member.uname = member.gname = "root"
                if epoch is not None:
                    member.mtime = epoch
                target.addfile(member, io.BytesIO(data) if data is not None else None)
    return out.getvalue()


def rewrite_zip(path, epoch):
    with zipfile.ZipFile(path) as source:
        members = [(info, source.read(info)) for info in source.infolist()]
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as target:
        for info, data in sorted(members, key=lambda entry: entry[0].filename):
            when = info.date_time if epoch is None else time.gmtime(epoch)[:6]
            fixed = zipfile.ZipInfo(info.filename, date_time=when)
            fixed.create_system = 3  # Unix, so that the mode in external_attr counts
            fixed.external_attr = info.external_attr
            fixed.compress_type = zipfile.ZIP_DEFLATED
            target.writestr(fixed, data, compresslevel=9)
    return out.getvalue()


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__.strip().splitlines()[-1])
    path = sys.argv[1]
    epoch = int(sys.argv[2]) if len(sys.argv) == 3 else None
    if path.endswith(".tar.gz"):
        data = rewrite_tar_gz(path, epoch)
    elif path.endswith(".zip"):
        data = rewrite_zip(path, epoch)
    else:
        sys.exit(f"reproducible_archive.py: not a .tar.gz or .zip: {path}")
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
