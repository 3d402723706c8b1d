// Packs one file as an -lh1- member with the LHA library's Java API, for
// the method-10 speed comparison: java -cp jlha.jar:. MakeLh1 OUT.lzh FILE
// The member is compressed first and then written as already compressed, so
// that incompressible input stays -lh1- instead of falling back to -lh0-.
import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.FileOutputStream;
import java.io.OutputStream;
import java.nio.file.Files;
import java.util.Date;

import jp.gr.java_conf.dangan.util.lha.CompressMethod;
import jp.gr.java_conf.dangan.util.lha.LhaHeader;
import jp.gr.java_conf.dangan.util.lha.LhaOutputStream;
import jp.gr.java_conf.dangan.util.lha.LhaProperty;

public class MakeLh1 {
    // CRC-16, reflected polynomial 0xA001, as the LHA header wants it.
    static int crc16(byte[] data) {
        int crc = 0;
        for (byte b : data) {
            crc ^= b & 0xFF;
            for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? (crc >>> 1) ^ 0xA001 : crc >>> 1;
        }
        return crc;
    }

    public static void main(String[] args) throws Exception {
        File in = new File(args[1]);
        byte[] data = Files.readAllBytes(in.toPath());
        ByteArrayOutputStream packed = new ByteArrayOutputStream();
        try (OutputStream encoder = CompressMethod.connectEncoder(packed, CompressMethod.LH1, LhaProperty.getProperties())) {
            encoder.write(data);
        }
        LhaHeader header = new LhaHeader(in.getName(), new Date(in.lastModified()));
        header.setCompressMethod(CompressMethod.LH1);
        header.setOriginalSize(data.length);
        header.setCompressedSize(packed.size());
        header.setCRC(crc16(data));
        try (LhaOutputStream out = new LhaOutputStream(new FileOutputStream(args[0]))) {
            out.putNextEntryAlreadyCompressed(header);
            packed.writeTo(out);
            out.closeEntry();
        }
    }
}
