;; Schraffurmuster der Demo-Installation
;; Metrisch: alle Längen in Millimetern. Jede Zeile einer Musterdefinition:
;; Winkel, Ursprung X, Ursprung Y, Versatz entlang, Abstand quer [, Strich, Lücke, ...]
;; (Strich > 0 gezeichnet, < 0 Lücke, 0 ein Punkt)

*LINIEN45, Parallele Linien unter 45 Grad
45, 0,0, 0,4

*KREUZ, Gekreuzte Linien (Raster über Eck)
45, 0,0, 0,5
135, 0,0, 0,5

*GITTER, Rechtwinkliges Gitter
0, 0,0, 0,6
90, 0,0, 0,6

*STRICHE, Versetzte Strichlinien
0, 0,0, 4,4, 6,-2

*PUNKTE, Punktraster, versetzt
0, 0,0, 2,3, 0,-4

*ZIEGEL, Mauerwerk im Läuferverband
0, 0,0, 0,6
90, 0,0, 6,6, 6,-6

*STRICHPUNKT, Strich-Punkt-Linien
30, 0,0, 3,6, 8,-2,0,-2

*WIESE, Grünfläche (kurze senkrechte Striche)
90, 0,0, 4,5, 2,-6
90, 1,0, 4,5, 1.5,-6.5

*WASSER, Wasserfläche (unterbrochene Doppellinien)
0, 0,0, 5,7, 10,-3
0, 0,1.2, 5,7, 6,-7

*SOLID, Vollflächige Füllung
45, 0,0, 0,1
