#!/bin/sh
# The README names what scripts/setup downloads outside Debian, where from, and the folder to fill by hand on a
# machine that cannot reach it, as setup itself has them now.
# Usage: readme_downloads_test.sh <scripts/setup> <README.md>
setup=$1
readme=$2
package=$(sed -n 's/^ort_package=//p' "$setup")
folder=$(sed -n 's/^ort=//p' "$setup")
if [ -z "$package" ] || [ -z "$folder" ]; then
  echo "FAIL: $setup no longer names the ONNX Runtime package (ort_package=) or its folder (ort=)"; exit 1
fi
name=${package%@*}
version=${package##*@}
status=0
for needed in "$name" "$version" "npm registry" "registry.npmjs.org" "$folder/include/onnxruntime_c_api.h" \
  "$folder/lib/libonnxruntime.so.1"; do
  if ! grep -qF -- "$needed" "$readme"; then
    echo "FAIL: the README does not say \"$needed\""; status=1
  fi
done
[ $status -eq 0 ] && echo "ok: the README names $package, the npm registry and $folder"
exit $status
