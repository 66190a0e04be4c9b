// Pictures and files stored sealed (the records encrypted) read through the same
// seams as plain ones: upright and scaled, in print pages and PDFs, and refused
// cleanly while no key is set.

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "media/picture_reader.h"
#include "output/pdf_generator.h"
#include "output/pdf_stories.h"
#include "output/print_generator.h"
#include "pdf_tools.h"
#include "records_fixture.h"
#include "files/crypto.h"
#include "files/sealed_files.h"
#include "support/fake_desktop.h"

using namespace kestrova;
using kestrova::testing::FakeDesktop;
using kestrova::testing::json_string;

namespace {

// libsodium starts before the first key is made.
crypto::Key new_key() {
    if (!crypto::init()) ADD_FAILURE() << "libsodium does not start";
    return crypto::Key::random();
}

class SealedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        sealed_files::set_key(&key);
    }
    void TearDown() override { sealed_files::set_key(nullptr); }

    // `bytes` sealed with the run's key at `name`.
    QString sealed(const QString& name, const QByteArray& bytes) {
        return kestrova::testing::write_file(dir.filePath(name), crypto::seal(key, bytes, crypto::SealAs{sealed_files::place_of(dir.filePath(name))}));
    }
    // A phone photo 400 x 300 as stored, its rotation in EXIF: red on the stored
    // left, which is the top once turned upright.
    static QByteArray sideways_jpeg() {
        QImage img(400, 300, QImage::Format_RGB32);
        img.fill(Qt::blue);
        QPainter(&img).fillRect(0, 0, 200, 300, Qt::red);
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        QImageWriter w(&buf, "jpeg");
        w.setTransformation(QImageIOHandler::TransformationRotate90);
        EXPECT_TRUE(w.write(img));
        return bytes;
    }
    static bool reddish(QRgb c) { return qRed(c) > 200 && qBlue(c) < 60; }
    static bool bluish(QRgb c) { return qBlue(c) > 200 && qRed(c) < 60; }

    crypto::Key key = new_key();
    QTemporaryDir dir;
    FakeDesktop desktop;
    FakeDesktop::Scope scope{desktop};
    kestrova::testing::RecordsFixture fx;
};

}  // namespace

TEST_F(SealedFiles, ASealedPhotoIsReadUprightAndScaled) {
    const QString path = sealed(QStringLiteral("photo.jpg"), sideways_jpeg());
    ASSERT_TRUE(sealed_files::is_sealed_file(path));

    media::PictureReader reader(path);
    EXPECT_EQ(reader.size(), QSize(300, 400));
    EXPECT_TRUE(reader.error().isEmpty());
    const QImage small = reader.read(QSize(60, 60));
    EXPECT_EQ(small.size(), QSize(45, 60));
    EXPECT_TRUE(reddish(small.pixel(22, 5)));
    EXPECT_TRUE(bluish(small.pixel(22, 55)));

    EXPECT_EQ(media::read_fitted(path, QSize(30, 30)).size(), QSize(22, 30));
}

TEST_F(SealedFiles, ASealedPictureIsEmbeddedInPrintPagesAndPdfs) {
    const QString photo = sealed(QStringLiteral("photo.jpg"), sideways_jpeg());
    const QString uri = print_generator::_img_to_base64(photo);
    const QString head = QStringLiteral("data:image/jpeg;base64,");
    ASSERT_TRUE(uri.startsWith(head)) << uri.left(40).toStdString();
    const QImage page_image = QImage::fromData(QByteArray::fromBase64(uri.mid(head.size()).toLatin1()), "JPEG");
    EXPECT_EQ(page_image.size(), QSize(300, 400));
    EXPECT_TRUE(reddish(page_image.pixel(150, 20)));

    // A file no decoder reads is embedded as its plain bytes, never as the sealed ones.
    const QString heic = sealed(QStringLiteral("d.heic"), "other bytes");
    EXPECT_EQ(print_generator::_img_to_base64(heic), "data:image/jpeg;base64," + QString::fromLatin1(QByteArray("other bytes").toBase64()));

    const auto m = fx.minutes(QStringLiteral(R"({"title":"定例会","attachments":[{"path":%1}]})").arg(json_string(photo)));
    const QString pdf = dir.filePath(QStringLiteral("minutes.pdf"));
    desktop.save_answers.push_back(pdf);
    ASSERT_TRUE(pdf_generator::export_minutes_pdf(m, fx.settings(R"({"pta_name":"さくらPTA"})")).ok());
    const auto sizes = kestrova::testing::pdf_image_sizes(pdf);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes[0], std::make_pair(300, 400));
    // Upright on the page: red above blue.
    const QImage rendered = kestrova::testing::pdf_page_image(pdf, 1, 50);
    QPoint red(-1, -1), blue(-1, -1);
    for (int y = 0; y < rendered.height(); ++y)
        for (int x = 0; x < rendered.width(); ++x) {
            const QRgb c = rendered.pixel(x, y);
            if (red.y() < 0 && reddish(c)) red = {x, y};
            if (bluish(c)) blue = {x, y};
        }
    ASSERT_GE(red.y(), 0);
    EXPECT_LT(red.y(), blue.y());
}

TEST_F(SealedFiles, ASealedFileWithoutTheKeyIsRefusedCleanly) {
    const QString photo = sealed(QStringLiteral("photo.jpg"), sideways_jpeg());
    sealed_files::set_key(nullptr);

    media::PictureReader reader(photo);
    EXPECT_FALSE(reader.size().isValid());
    EXPECT_TRUE(reader.read(QSize(60, 60)).isNull());
    EXPECT_FALSE(reader.error().isEmpty());
    EXPECT_TRUE(media::read_fitted(photo, QSize(30, 30)).isNull());
    EXPECT_EQ(print_generator::_img_to_base64(photo), "");
    EXPECT_FALSE(pdf_generator::load_picture(photo, QSizeF(140, 100)));

    // With another key the file does not open either.
    const crypto::Key other = new_key();
    sealed_files::set_key(&other);
    EXPECT_TRUE(media::read_fitted(photo, QSize(30, 30)).isNull());
    EXPECT_EQ(print_generator::_img_to_base64(photo), "");
}
