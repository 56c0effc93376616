>P1;alpha_long_1
the first title
AlaCysAspGluAlaGlyAlaAspGluAlaGlyAlaCysAspAlaGlyAlaCysAspGluAlaAlaCysAspGluAlaGlyAlaAspGluAlaGlyAlaCysAspAlaGlyAlaCysAspGluAlaAlaCysAspGluAlaGlyAlaAspGluAlaGlyAlaCysAspAlaGlyAlaCys
AspGluAlaAlaCysAspGluAlaGlyAlaAspGluAlaGlyAlaCysAspAlaGlyAlaCysAspGluAlaAlaCysAspGluAlaGlyAlaAspGluAlaGlyAlaCysAspAlaGlyAlaCysAspGluAlaAlaCysAspGluAlaGlyAlaAspGluAlaGlyAlaCysAspAla
*
>P1;alpha_long_2

AlaCysAspGluCys---AlaAspGluCys---AlaCysAspCys---AlaCysAspGluCysAlaCysAspGluCys---AlaAspGluCys---AlaCysAspCys---AlaCysAspGluCysAlaCysAspGluCys---AlaAspGluCys---AlaCysAspCys---AlaCys
AspGluCysAlaCysAspGluCys---AlaAspGluCys---AlaCysAspCys---AlaCysAspGluCysAlaCysAspGluCys---AlaAspGluCys---AlaCysAspCys---AlaCysAspGluCysAlaCysAspGluCys---AlaAspGluCys---AlaCysAspCys
*
>P1;beta

AlaCysAspPheAsp---AlaAspPheAsp---AlaCysAspAsp---AlaCysAspPheAspAlaCysAspPheAsp---AlaAspPheAsp---AlaCysAspAsp---AlaCysAspPheAspAlaCysAspPheAsp---AlaAspPheAsp---AlaCysAspAsp---AlaCys
AspPheAspAlaCysAspPheAsp---AlaAspPheAsp---AlaCysAspAsp---AlaCysAspPheAspAlaCysAspPheAsp---AlaAspPheAsp---AlaCysAspAsp---------------------------------------------------------------
*
>P1;gamma

AlaCysGluGlyGlu---AlaGluGlyGlu---AlaCysGluGlu---AlaCysGluGlyGluAlaCysGluGlyGlu---AlaGluGlyGlu---AlaCysGluGlu---AlaCysGluGlyGluAlaCysGluGlyGlu---AlaGluGlyGlu---AlaCysGluGlu---AlaCys
GluGlyGluAlaCysGluGlyGlu---AlaGluGlyGlu---AlaCysGluGlu---AlaCysGluGlyGluAlaCysGluGlyGlu---AlaGluGlyGlu---AlaCysGluGlu---AlaCysGluGlyGluAlaCysGluGlyGlu---AlaGluGlyGlu---AlaCysGluGlu
*
>P1;delta

AlaAlaPheHisPhe---AlaPheHisPhe---AlaAlaPhePhe---AlaAlaPheHisPheAlaAlaPheHisPhe---AlaPheHisPhe---AlaAlaPhePhe---AlaAlaPheHisPheAlaAlaPheHisPhe---AlaPheHisPhe---AlaAlaPhePhe---AlaAla
PheHisPheAlaAlaPheHisPhe---AlaPheHisPhe---AlaAlaPhePhe---AlaAlaPheHisPheAlaAlaPheHisPhe---AlaPheHisPhe---
*
