#!/usr/bin/env bash
# deps.sh [PACKAGE...]
# Installs the Debian packages given, by default those the build and the tests
# need, when they are missing. LAPACK, GSL and OCCT serve the surface kernel's
# oracle test only; the build makes the 2D drawing's font from hershey-fonts-data.
# FreeType and fontconfig read the text outlines; the DejaVu and URW fonts
# (TrueType and CFF) serve their tests. OpenVDB (MPL-2.0) makes the offset
# tool's level sets and the hollowing module's (shell10.so).
set -euo pipefail
pkgs=(build-essential cmake ninja-build ccache lld pkg-config git
      zlib1g-dev libpng-dev libjpeg-dev libtiff-dev libstb-dev libssl-dev
      libwxgtk3.2-dev libwxgtk-gl3.2-1 libgl1-mesa-dev libgl1-mesa-dri libglu1-mesa-dev xvfb xauth openbox
      libgtest-dev libgmock-dev libbenchmark-dev libtbb-dev locales libcgal-dev hershey-fonts-data
      libfreetype-dev libfontconfig-dev fonts-dejavu-core fonts-urw-base35
      liblapack-dev libgsl-dev libocct-foundation-dev libocct-modeling-data-dev libocct-modeling-algorithms-dev
      libopenvdb-dev)
# OpenMesh's decimater is the reducer benches' peer (bench/meshthin_compare.sh).
pkgs+=(libopenmesh-apps)
# ezdxf's bulge arcs and shapely's polygons are the 2D curve tests' peers.
pkgs+=(python3-ezdxf python3-shapely)
# POV-Ray (AGPL-3.0) renders Render > Raylune... as a separate process.
pkgs+=(povray)
# OpenVDB's vdb_tool is the hollowing bench's peer (bench/hollow_compare.sh).
pkgs+=(libopenvdb-tools)
# OpenSCAD's surface() is the image relief bench's peer (bench/relief_compare.sh).
pkgs+=(openscad)
# The HTML editor is wx's web view over WebKitGTK; its snapshot is WebKit's own call.
pkgs+=(libwxgtk-webview3.2-dev libwebkit2gtk-4.0-dev)
# pdftoppm reads the printed PDF and xclip the copied image in the print GUI test.
pkgs+=(poppler-utils xclip)
# view3dscene's tovrmlx3d and --screenshot read the VR export's worlds in its tests;
# admesh --write-vrml is its bench's peer (bench/vrml_export_compare.sh).
pkgs+=(view3dscene admesh)
# GDCM (BSD-3-Clause) reads the DICOM slices in the segmentation module rvmedical.so.
pkgs+=(libgdcm-dev)
# gdcmimg and dcmodify make the DICOM slices of the segmentation module's tests.
pkgs+=(libgdcm-tools dcmtk)
# OCCT's IGES reader checks the IGES writer's files (formats/tests/occt_iges_oracle_test.cpp).
pkgs+=(libocct-data-exchange-dev)
# assimp's export and info check and time the OBJ reader (bench/obj_compare.sh).
pkgs+=(assimp-utils)
# Slic3r's SVG export is the slicing benches' peer (bench/slice_compare.sh, bench/clip_compare.sh).
pkgs+=(slic3r)
# gmsh reads the Nastran decks of the reader's test and bench (bench/make_nastran_deck.py).
pkgs+=(gmsh)
# unixODBC (LGPL-2.1) reaches the jewelry catalogue; the SQLite driver (BSD) serves its tests.
pkgs+=(unixodbc-dev odbcinst libsqliteodbc)
[ $# -gt 0 ] && pkgs=("$@")
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "Missing packages. Install them with:"
    echo "  sudo apt-get install -y ${missing[*]}"
    exit 1
  fi
fi
# The number fields' tests read typed numbers under a comma locale.
if [ $# -eq 0 ] && ! locale -a 2>/dev/null | grep -qix 'de_DE.utf-\?8'; then
  if [ "$(id -u)" -eq 0 ]; then
    localedef -i de_DE -f UTF-8 de_DE.UTF-8
  else
    echo "The de_DE.UTF-8 locale is missing. Make it with:"
    echo "  sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8"
    exit 1
  fi
fi
