# The Debian packages the build needs, for scripts/run and scripts/test (sourced).
build_packages=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
                libgif-dev libpng-dev libfreetype-dev fonts-dejavu-core libsdl2-dev
                libjpeg62-turbo-dev libturbojpeg0-dev libyuv-dev
                libavformat-dev libavcodec-dev libavutil-dev libswscale-dev)
