package com.vantor.lumo;

import java.io.File;
import java.nio.file.Path;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * Desktop stand-in of the host activity: answers "CheckAssetExist" from the read-only data folder
 * that ships with the application, as the device's activity answers from its package.
 */
public final class LumoActivity {
    private final Path root;
    private final AtomicInteger assetQueries = new AtomicInteger();

    LumoActivity(String readOnlyDataFolder) {
        root = Path.of(readOnlyDataFolder == null ? "" : readOnlyDataFolder).toAbsolutePath().normalize();
    }

    /**
     * Whether the file at the relative path exists in the read-only data folder. Paths that would
     * leave the folder (absolute, or climbing with "..") are not inside the package: false.
     */
    public boolean CheckAssetExist(String relativePath) {
        assetQueries.incrementAndGet();
        if (relativePath == null || relativePath.isEmpty()) return false;
        Path rel = Path.of(relativePath);
        if (rel.isAbsolute()) return false;
        Path full = root.resolve(rel).normalize();
        if (!full.startsWith(root)) return false;
        File f = full.toFile();
        return f.isFile();
    }

    /** How often CheckAssetExist was asked (the native side caches its answers). */
    public int assetQueries() {
        return assetQueries.get();
    }

    public String readOnlyDataFolder() {
        return root.toString();
    }
}
