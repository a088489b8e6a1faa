#!/usr/bin/env python3
"""Builds the Debian package from a build tree and checks what a desktop reads from it: the
program, the menu entry, the software-centre description and the icons, each valid."""

import subprocess
import sys
import tempfile
from pathlib import Path

APP_ID = "app.morva.desktop"
EXPECTED = [
    "./usr/bin/morva",
    f"./usr/share/applications/{APP_ID}.desktop",
    f"./usr/share/metainfo/{APP_ID}.metainfo.xml",
    f"./usr/share/icons/hicolor/32x32/apps/{APP_ID}.png",
    f"./usr/share/icons/hicolor/128x128/apps/{APP_ID}.png",
    f"./usr/share/icons/hicolor/256x256/apps/{APP_ID}.png",
]


def run(*args, **kw):
    out = subprocess.run(list(args), capture_output=True, text=True, **kw)
    if out.returncode != 0:
        raise SystemExit(f"{args[0]} failed ({out.returncode}):\n{out.stdout}\n{out.stderr}")
    return out.stdout


def main():
    build = Path(sys.argv[1]).resolve()
    with tempfile.TemporaryDirectory(prefix="morva-package-") as tmp:
        tmp = Path(tmp)
        run("cpack", "--config", str(build / "CPackConfig.cmake"), "-G", "DEB", "-B", str(tmp),
            cwd=build)
        debs = list(tmp.glob("*.deb"))
        if len(debs) != 1:
            raise SystemExit(f"expected one package, found {debs}")
        deb = debs[0]
        listing = run("dpkg-deb", "--contents", str(deb))
        missing = [p for p in EXPECTED if p not in listing]
        if missing:
            raise SystemExit(f"missing from {deb.name}: {missing}\n{listing}")
        control = run("dpkg-deb", "--field", str(deb))
        depends = next((l for l in control.splitlines() if l.startswith("Depends:")), "")
        for library in ("libgtk-4-1", "libwebkitgtk-6.0-4"):
            if library not in depends:
                raise SystemExit(f"{library} missing from {depends!r}")
        root = tmp / "root"
        run("dpkg-deb", "--extract", str(deb), str(root))
        program = (root / EXPECTED[0][2:]).read_bytes()
        if b"__morva_package_kind_is_DEB" not in program:
            raise SystemExit("the packaged program does not say it came in a .deb")
        run("desktop-file-validate", str(root / EXPECTED[1][2:]))
        run("appstreamcli", "validate", "--no-net", "--pedantic", str(root / EXPECTED[2][2:]))
        print(f"{deb.name}: {len(EXPECTED)} files in place, {depends}")


if __name__ == "__main__":
    main()
