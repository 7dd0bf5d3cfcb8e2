-- Demo data for the embedded database (SQLite). Dates of planned courses follow today's date.

INSERT INTO V_PARM (Company, RegDate, VaskAdmin, Ext, Hdr1, Hdr2, PrSecLvl, AutoRev, TrackAmend, ShowRead, PrintCover,
  DBVer, LogonFlow, AutoSave, ASinterval, WantCol, ChgCol, AutoClean, MailHost, DASNum, LeftMargin, RightMargin,
  TopMargin, BottomMargin, Shelf, ShelfNum, ShelfAutoMan, ChgCol2, WantArch, EmailSecLvl, MailPort, ReturnEmail,
  TimeOn, TimeProc, AutoLogon, AutoRevGAF, AutoRevImage, ChgCol3, HeadRem, Freq, ShelfMonth, SysCurrency,
  SEQ_BATCH1, SEQ_BATCH2, SEQ_BATCH3, SEQ_BATCH4, ColBlue, ColRed, ColOrange, ColGreen, BatchID, CertificateNumber,
  OICADD, UseEmail, ViewAddendum, StatzSecurityBox, StatzShowCheckSum, TrainNotifyPeriod, AuditRecords, RUNSHELVANE,
  PRINT_TITLE, PRINT_REVNO, PRINT_HDR1, PRINT_HDR2, PRINT_EFFDATE, PRINT_REVDATE, PRINT_PREPBY, PRINT_APPBY,
  PRINT_FULLKEY, ShelvaneColDistance, ShelvaneHeight, ShelvaneItemSize, ShelvaneColHeightDistance,
  ActivateUserPublic, ActivateUserPrivate, ActivateProject, prn_RightMargin, prn_LeftMargin, prn_BottomMargin,
  prn_TopMargin, prn_HeaderDistance, prn_FooterDistance, prn_Orientation, prn_PaperSize, DASStopSameDay,
  ShvIndexColDistance, ShvIndexHeight, ShvIndexItemSize, ShvIndexColHeightDistance, prn_RightMarginLAND,
  prn_LeftMarginLAND, prn_BottomMarginLAND, prn_TopMarginLAND, prn_HeaderDistanceLAND, prn_FooterDistanceLAND,
  CompanyLogo, PRINT_LOGO, ShelfLifeDivDep, AllowMacroPrint, DasLvl, PromptPrint, SysInfoForUsers, GAFMinutes,
  GRIDCOLORSCHEME, GAF800x600, GAFRES, CFGNumber, CCRecruitNoOfCompanies, SaveNewShelfLife, ShowGAFHints,
  ShowTDPartsOnReport, AdjustGAFResolution, SenderEmail, SMTPPassword, TDAPPNAME, TRNAPPNAME, TDVIEWALL, LOGOSIZE,
  repCondensed, forceHomePage, PRINT_DATEPRINTED, SecureMailOnly, MailSSL, DasRejectToDraft, UseVEmailService)
VALUES ('Acme Manufacturing Ltd', '2021/05/13', 'ADMIN', 'DOC', 'Quality Management System', 'Controlled Copy', '1',
  'N', 'N', 'N', 'N', 4, 'N', 'N', 10, 'N', 0, 'N', 'localhost', 0, 2, 2, 2, 2, 'N', 0, 'N', 0, 'N', 1, 25,
  'training@acme.example', 'N', 0, 'N', 'N', 'N', 0, 'N', 'N', 0, 'R', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
  'N', 'N', 'N', 'N', 'N', 30, 1000, 'N',
  'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 0, 0, 0, 0,
  'N', 'N', 'N', '2', '2.5', '2', '2.5', '1.25', '1.25', 'P', 'A4', 'N',
  0, 0, 0, 0, '2', '2', '2', '2', '1', '1',
  'logo.jpg', 'Y', 'N', 'N', 0, 'N', 'N', 0, 0, 0, 'N', 0, 0, 'N', 'N', 'N', 'N', 'training@acme.example', '',
  'Documents', 'Training', 'N', 'M', 'N', 'N', 'N', 'N', 'N', 'N', 'N');

INSERT INTO M_MODULE_V4 (ModuleID, ModuleName, BADGING) VALUES (3, 'Training', 'N');
INSERT INTO M_BADGE (BadgeName, BadgeDescription, BadgeColour, BadgePicture) VALUES ('Acme', 'Acme branding', 'Green', 'TrainBadge.JPG');

INSERT INTO M_REGION (REGIONCODE, REGIONNAME, REGIONMANAGER, REGIONSUPERVISOR) VALUES ('NORTH', 'Northern Region', 'ADMIN', 'JSMITH');
INSERT INTO M_REGION (REGIONCODE, REGIONNAME, REGIONMANAGER, REGIONSUPERVISOR) VALUES ('SOUTH', 'Southern Region', 'ADMIN', '');
INSERT INTO M_SITE (SITECODE, SITENAME, REGIONCODE, SITEMANAGER) VALUES ('LEEDS', 'Leeds Works', 'NORTH', 'JSMITH');
INSERT INTO M_SITE (SITECODE, SITENAME, REGIONCODE, SITEMANAGER) VALUES ('YORK', 'York Depot', 'NORTH', 'ADMIN');
INSERT INTO M_SITE (SITECODE, SITENAME, REGIONCODE, SITEMANAGER) VALUES ('BATH', 'Bath Office', 'SOUTH', 'ADMIN');

INSERT INTO V_USER_V4 VALUES ('ADMIN', 'ADMIN', 'NORTH', 'YORK', 'Administrator', 'Ann', 'Ann Administrator', 1, 'ann@acme.example');
INSERT INTO V_USER_V4 VALUES ('JSMITH', 'SECRET', 'NORTH', 'LEEDS', 'Smith', 'John', 'John Smith', 2, 'john@acme.example');
INSERT INTO V_USER_V4 VALUES ('MBROWN', 'BROWN', 'NORTH', 'LEEDS', 'Brown', 'Mary', 'Mary Brown', 2, 'mary@acme.example');
INSERT INTO V_USER_V4 VALUES ('PJONES', 'JONES', 'NORTH', 'LEEDS', 'Jones', 'Peter', 'Peter Jones', 5, 'peter@acme.example');
INSERT INTO V_USER_V4 VALUES ('KWHITE', 'WHITE', 'SOUTH', 'BATH', 'White', 'Kate', 'Kate White', 5, 'kate@acme.example');
INSERT INTO V_USER_V4 VALUES ('VISITOR', '', 'SOUTH', 'BATH', 'Visitor', 'Guest', 'Guest Visitor', 10, '');

INSERT INTO M_TRAIN_VENDOR VALUES (1, 'Safety First Training', '12 High Street, Leeds', '0113 000 0001', 'Sue Safe');
INSERT INTO M_TRAIN_VENDOR VALUES (2, 'Forklift Academy', 'Unit 4, Ring Road, York', '01904 000 002', 'Fred Lift');
INSERT INTO M_TRAIN_VENDOR VALUES (3, 'Quality Institute', '1 Standards Way, Bath', '01225 000 003', 'Quinn Audit');

INSERT INTO M_TRAIN_VENDOR_COURSE VALUES (1, 1, 'First Aid Level 1', 'Basic first aid at work', 2, 'D', 'Basic', 250, 'FA1', '', 10);
INSERT INTO M_TRAIN_VENDOR_COURSE VALUES (2, 1, 'Fire Warden', 'Fire warden duties', 1, 'D', 'Basic', 100, 'FW1', '', 0);
INSERT INTO M_TRAIN_VENDOR_COURSE VALUES (3, 2, 'Counterbalance Forklift', 'Licence course', 1, 'W', 'Advanced', 900, 'CBF', '', 50);
INSERT INTO M_TRAIN_VENDOR_COURSE VALUES (4, 3, 'Internal Auditor ISO 9001', 'Auditing a quality system', 3, 'D', 'Advanced', 1200, 'IA9', '', 100);
INSERT INTO M_TRAIN_VENDOR_COURSE VALUES (5, 3, 'Document Control', 'Keeping controlled documents', 6, 'M', 'Basic', 300, 'DC1', '', 0);

-- Planned courses around today.
INSERT INTO M_TRAIN_FUTURE VALUES (1, 'JSMITH', 'First Aid Level 1', 1, 1, strftime('%Y/%m/%d', 'now', '-10 days'), strftime('%Y/%m/%d', 'now', '-3 days'), 'Y', 2, strftime('%Y/%m/%d', 'now', '-2 days'));
INSERT INTO M_TRAIN_FUTURE VALUES (2, 'JSMITH', 'Fire Warden', 1, 2, strftime('%Y/%m/%d', 'now'), strftime('%Y/%m/%d', 'now', '+7 days'), 'Y', 1, strftime('%Y/%m/%d', 'now', '+7 days'));
INSERT INTO M_TRAIN_FUTURE VALUES (3, 'JSMITH', 'Counterbalance Forklift', 2, 3, strftime('%Y/%m/%d', 'now', '+20 days'), strftime('%Y/%m/%d', 'now', '+30 days'), 'N', 5, strftime('%Y/%m/%d', 'now', '+34 days'));
INSERT INTO M_TRAIN_FUTURE VALUES (4, 'JSMITH', 'Document Control', 3, 5, strftime('%Y/%m/%d', 'now', '+25 days'), strftime('%Y/%m/%d', 'now', '+32 days'), 'N', 1, strftime('%Y/%m/%d', 'now', '+32 days'));
INSERT INTO M_TRAIN_FUTURE VALUES (5, 'JSMITH', 'Internal Auditor ISO 9001', 3, 4, strftime('%Y/%m/%d', 'now', '+80 days'), strftime('%Y/%m/%d', 'now', '+95 days'), 'N', 3, strftime('%Y/%m/%d', 'now', '+97 days'));
INSERT INTO M_TRAIN_FUTURE VALUES (6, 'ADMIN', 'Internal Auditor ISO 9001', 3, 4, strftime('%Y/%m/%d', 'now', '+5 days'), strftime('%Y/%m/%d', 'now', '+14 days'), 'Y', 3, strftime('%Y/%m/%d', 'now', '+16 days'));
INSERT INTO M_TRAIN_FUTURE VALUES (7, 'ADMIN', 'Fire Warden', 1, 2, strftime('%Y/%m/%d', 'now', '+40 days'), strftime('%Y/%m/%d', 'now', '+45 days'), 'N', 1, strftime('%Y/%m/%d', 'now', '+45 days'));

INSERT INTO M_TRAIN_USER_HISTORY (UserHistoryID, TrainUserID, VenID, VenCourseID, Period, PeriodType, FromDate, ToDate, FutureID, CoursePerc, CourseSymbol, TrainingCompulsary, TrainingOnTime, CoursePassed, CourseCategory)
  VALUES (1, 'JSMITH', 1, 1, 2, 'D', '2026/03/19', '2026/03/20', 0, 86, 'A', 'Y', 'Y', 'Y', 'Safety');
INSERT INTO M_TRAIN_USER_HISTORY (UserHistoryID, TrainUserID, VenID, VenCourseID, Period, PeriodType, FromDate, ToDate, FutureID, CoursePerc, CourseSymbol, TrainingCompulsary, TrainingOnTime, CoursePassed, CourseCategory)
  VALUES (2, 'JSMITH', 2, 3, 1, 'W', '2025/10/06', '2025/10/10', 0, 45, 'F', 'N', 'Y', 'N', 'Operations');
INSERT INTO M_TRAIN_USER_HISTORY (UserHistoryID, TrainUserID, VenID, VenCourseID, Period, PeriodType, FromDate, ToDate, FutureID, CoursePerc, CourseSymbol, TrainingCompulsary, TrainingOnTime, CoursePassed, CourseCategory)
  VALUES (3, 'MBROWN', 3, 5, 6, 'M', '2026/01/12', '2026/01/12', 0, 92, 'A', 'N', 'Y', 'Y', 'Quality');
INSERT INTO M_TRAIN_USER_HISTORY (UserHistoryID, TrainUserID, VenID, VenCourseID, Period, PeriodType, FromDate, ToDate, FutureID, CoursePerc, CourseSymbol, TrainingCompulsary, TrainingOnTime, CoursePassed, CourseCategory)
  VALUES (4, 'ADMIN', 3, 4, 3, 'D', '2026/02/02', '2026/02/04', 0, 78, 'B', 'Y', 'Y', 'Y', 'Quality');

-- An internal course: two mandatory questions and three optional ones, four asked.
INSERT INTO M_TRAINING_INTERNAL_COURSE VALUES (1, 'SAFE01', 'Workplace Safety Basics', 'The safety rules every employee must know', 'Basic', 'Induction', 'Safety', 4, 75, 'N', 'Y', 600);
INSERT INTO M_TRAINING_INTERNAL_COURSE VALUES (2, 'DOC01', 'Document Control Awareness', 'Working with controlled documents', 'Basic', 'Awareness', 'Quality', 2, 50, 'Y', 'Y', 0);

INSERT INTO M_TRAINING_INTERNAL_QUESTIONS VALUES (1, 1, 'Which sign shows where first aid can be found?', 1, 'N', 0,0,0,0,0,0,0,0,0,0, 'Y');
INSERT INTO M_TRAINING_INTERNAL_QUESTIONS VALUES (2, 1, 'What do you do first when the fire alarm sounds?', 2, 'N', 0,0,0,0,0,0,0,0,0,0, 'Y');
INSERT INTO M_TRAINING_INTERNAL_QUESTIONS VALUES (3, 1, 'Who may drive a forklift truck on site?', 3, 'N', 0,0,0,0,0,0,0,0,0,0, 'N');
INSERT INTO M_TRAINING_INTERNAL_QUESTIONS VALUES (4, 1, 'Which of these must be reported to your supervisor?', 1, 'Y', 2,3,0,0,0,0,0,0,0,0, 'N');
INSERT INTO M_TRAINING_INTERNAL_QUESTIONS VALUES (5, 1, 'Where must personal protective equipment be worn?', 2, 'N', 0,0,0,0,0,0,0,0,0,0, 'N');
INSERT INTO M_TRAINING_INTERNAL_QUESTIONS VALUES (6, 2, 'Who approves a new revision of a procedure?', 2, 'N', 0,0,0,0,0,0,0,0,0,0, 'Y');
INSERT INTO M_TRAINING_INTERNAL_QUESTIONS VALUES (7, 2, 'What do you do with an uncontrolled printed copy?', 1, 'N', 0,0,0,0,0,0,0,0,0,0, 'Y');

INSERT INTO M_TRAINING_INTERNAL_ANSWERS VALUES (1, 1, 1, 'A white cross on a green sign', 120, 160);
INSERT INTO M_TRAINING_INTERNAL_ANSWERS VALUES (2, 1, 2, 'A black exclamation mark on a yellow triangle', 120, 160);
INSERT INTO M_TRAINING_INTERNAL_ANSWERS VALUES (3, 1, 3, 'A white shape on a blue square', 120, 160);
INSERT INTO M_TRAINING_INTERNAL_ANSWERS VALUES (4, 2, 1, 'Finish the task at hand', 0, 0);
INSERT INTO M_TRAINING_INTERNAL_ANSWERS VALUES (5, 2, 2, 'Leave by the nearest exit and go to the assembly point', 0, 0);
INSERT INTO M_TRAINING_INTERNAL_ANSWERS VALUES (6, 2, 3, 'Phone a colleague to ask whether it is a drill', 0, 0);
INSERT INTO M_TRAINING_INTERNAL_ANSWERS VALUES (7, 3, 1, 'Anyone who has watched it done', 0, 0);
INSERT INTO M_TRAINING_INTERNAL_ANSWERS VALUES (8, 3, 2, 'Any employee in an emergency', 0, 0);
INSERT INTO M_TRAINING_INTERNAL_ANSWERS VALUES (9, 3, 3, 'Only holders of a valid licence for that truck', 0, 0);
INSERT INTO M_TRAINING_INTERNAL_ANSWERS VALUES (10, 4, 1, 'A near miss', 0, 0);
INSERT INTO M_TRAINING_INTERNAL_ANSWERS VALUES (11, 4, 2, 'A damaged guard on a machine', 0, 0);
INSERT INTO M_TRAINING_INTERNAL_ANSWERS VALUES (12, 4, 3, 'A minor injury', 0, 0);
INSERT INTO M_TRAINING_INTERNAL_ANSWERS VALUES (13, 4, 4, 'The weather forecast', 0, 0);
INSERT INTO M_TRAINING_INTERNAL_ANSWERS VALUES (14, 5, 1, 'Only when a visitor is present', 0, 0);
INSERT INTO M_TRAINING_INTERNAL_ANSWERS VALUES (15, 5, 2, 'Wherever the signs at the entrance require it', 0, 0);
INSERT INTO M_TRAINING_INTERNAL_ANSWERS VALUES (16, 6, 1, 'Whoever typed it', 0, 0);
INSERT INTO M_TRAINING_INTERNAL_ANSWERS VALUES (17, 6, 2, 'The approver named on the document', 0, 0);
INSERT INTO M_TRAINING_INTERNAL_ANSWERS VALUES (18, 7, 1, 'Destroy it once it is no longer needed', 0, 0);
INSERT INTO M_TRAINING_INTERNAL_ANSWERS VALUES (19, 7, 2, 'File it with the controlled copies', 0, 0);
INSERT INTO M_TRAINING_INTERNAL_ANSWERS_G (InternalAnswerID) VALUES (1);
INSERT INTO M_TRAINING_INTERNAL_ANSWERS_G (InternalAnswerID) VALUES (2);
INSERT INTO M_TRAINING_INTERNAL_ANSWERS_G (InternalAnswerID) VALUES (3);

-- One earlier attempt of JSMITH, with its questions.
INSERT INTO M_TRAIN_USER_INTERNAL_HISTORY VALUES (1, 'JSMITH', 1, 'SAFE01', 'Workplace Safety Basics', 4, 75, 50, 'F', '2026/06/02 10:15:00', '2026/06/02', 'N', 'N', '');
INSERT INTO M_TRAIN_USER_INTERNAL_QA VALUES (1, 1, 'Which sign shows where first aid can be found?', 'A white cross on a green sign', 'A white cross on a green sign', 1);
INSERT INTO M_TRAIN_USER_INTERNAL_QA VALUES (2, 1, 'What do you do first when the fire alarm sounds?', 'Leave by the nearest exit and go to the assembly point', 'Finish the task at hand', 2);
INSERT INTO M_TRAIN_USER_INTERNAL_QA VALUES (3, 1, 'Who may drive a forklift truck on site?', 'Only holders of a valid licence for that truck', 'Only holders of a valid licence for that truck', 3);
INSERT INTO M_TRAIN_USER_INTERNAL_QA VALUES (4, 1, 'Where must personal protective equipment be worn?', 'Wherever the signs at the entrance require it', '', 4);
-- An aborted attempt of JSMITH, and a passed attempt of ADMIN (level 1, who sees the questions of a result).
INSERT INTO M_TRAIN_USER_INTERNAL_HISTORY VALUES (2, 'JSMITH', 2, 'DOC01', 'Document Control Awareness', 2, 50, 0, 'F', '2026/07/14 14:02:41', '2026/07/14', 'N', 'Y', 'Called away to a customer visit');
INSERT INTO M_TRAIN_USER_INTERNAL_QA VALUES (5, 2, 'Who approves a new revision of a procedure?', 'The approver named on the document', '', 1);
INSERT INTO M_TRAIN_USER_INTERNAL_QA VALUES (6, 2, 'What do you do with an uncontrolled printed copy?', 'Destroy it once it is no longer needed', '', 2);
INSERT INTO M_TRAIN_USER_INTERNAL_HISTORY VALUES (3, 'ADMIN', 1, 'SAFE01', 'Workplace Safety Basics', 4, 75, 75, 'P', '2026/05/11 09:40:12', '2026/05/11', 'N', 'N', '');
INSERT INTO M_TRAIN_USER_INTERNAL_QA VALUES (7, 3, 'Which sign shows where first aid can be found?', 'A white cross on a green sign', 'A white cross on a green sign', 1);
INSERT INTO M_TRAIN_USER_INTERNAL_QA VALUES (8, 3, 'Which of these must be reported to your supervisor?', 'A near miss', 'A near miss', 2);
INSERT INTO M_TRAIN_USER_INTERNAL_QA VALUES (9, 3, 'Where must personal protective equipment be worn?', 'Wherever the signs at the entrance require it', 'Only when a visitor is present', 3);
INSERT INTO M_TRAIN_USER_INTERNAL_QA VALUES (10, 3, 'Who may drive a forklift truck on site?', 'Only holders of a valid licence for that truck', 'Only holders of a valid licence for that truck', 4);

INSERT INTO M_TRAIN_REQUEST VALUES (1, 'JSMITH', '2026/11/02', '09:30', 1, 2, 'Before the end of January', 'I am the fire warden for the packing hall.', '', 'NEW', 'Any date suits.', '', '', 'N', 'JSMITH');
INSERT INTO M_TRAIN_REQUEST VALUES (2, 'MBROWN', '2026/11/15', '14:05', 3, 5, 'March', 'New document controller for Leeds.', '', 'NEW', '', 'Needed for the audit', 'Book the spring course', 'Y', 'JSMITH');
INSERT INTO M_TRAIN_REQUEST VALUES (3, 'PJONES', '2026/12/01', '11:20', 0, 0, 'As soon as possible', 'Crane slinging for the new yard crane.', 'Lifting Ops Ltd', 'NEW', 'Not offered by our vendors.', '', '', 'N', 'PJONES');

-- A stored procedure document and the template that names it.
INSERT INTO M_TDTEMP VALUES ('Training Attendance Register', 'TRNREGATT', 1, 'TANDREL');
INSERT INTO V_PROC_V4 (FullKey, Title, hdr1, hdr2, RevNo, effdate, revdate, PrepBy, AppBy, RightMargin, LeftMargin,
  TopMargin, BottomMargin, HeaderDistance, FooterDistance, Orientation, Papersize, TheFileType, prn_UseProcSettings)
  VALUES ('TRN-REG-ATT-1', 'Training Attendance Register', 'Quality Management System', 'Training', 3,
  '2026/01/15 08:00', '2026/01/10 16:30', 'John Smith', 'Ann Administrator', '2', '2.5', '2', '2.5', '1.25', '1.25',
  'P', 'A4', 'RTF', 'N');
INSERT INTO M_TDTEMP VALUES ('Induction Checklist (landscape)', 'TRNINDCHK', 1, 'TANDREL');
INSERT INTO V_PROC_V4 (FullKey, Title, hdr1, hdr2, RevNo, effdate, revdate, PrepBy, AppBy, RightMargin, LeftMargin,
  TopMargin, BottomMargin, HeaderDistance, FooterDistance, Orientation, Papersize, TheFileType, prn_UseProcSettings)
  VALUES ('TRN-IND-CHK-1', 'Induction checklist for new employees in the packing hall and the warehouse', 'Quality Management System', 'Training', 1,
  '2026/02/01 09:00', '2026/02/01 09:00', 'John Smith', 'Ann Administrator', '2', '2', '2', '2', '1.25', '1.25',
  'L', 'A4', 'RTF', 'N');
-- Word-processor documents, shown under the company header and footer of the BlankTemplate folder: a portrait
-- DOCX that keeps the page settings it was written with (its own settings left empty) and a landscape ODT with
-- its own page settings.
INSERT INTO M_TDTEMP VALUES ('Fire Evacuation Procedure (DOCX)', 'HSEFIREVA', 2, 'TANDREL');
INSERT INTO V_PROC_V4 (FullKey, Title, hdr1, hdr2, RevNo, effdate, revdate, PrepBy, AppBy, RightMargin, LeftMargin,
  TopMargin, BottomMargin, HeaderDistance, FooterDistance, Orientation, Papersize, TheFileType, prn_UseProcSettings)
  VALUES ('HSE-FIR-EVA-2', 'Fire Evacuation Procedure', 'Health and Safety', 'All sites', 2,
  '2026/03/01 08:00', '2026/02/20 11:15', 'Peter Jones', 'Ann Administrator', '', '', '', '', '', '',
  'P', 'A4', 'DOCX', 'Y');
INSERT INTO M_TDTEMP VALUES ('Forklift Daily Check Sheet (ODT, landscape)', 'HSEFLTCHK', 1, 'TANDREL');
INSERT INTO V_PROC_V4 (FullKey, Title, hdr1, hdr2, RevNo, effdate, revdate, PrepBy, AppBy, RightMargin, LeftMargin,
  TopMargin, BottomMargin, HeaderDistance, FooterDistance, Orientation, Papersize, TheFileType, prn_UseProcSettings)
  VALUES ('HSE-FLT-CHK-1', 'Forklift Daily Pre-use Check Sheet', 'Health and Safety', 'Warehouse', 1,
  '2026/04/01 07:00', '2026/03/25 15:00', 'John Smith', 'Ann Administrator', '1.5', '1.5', '4', '2', '1', '1',
  'L', 'A4', 'odt', 'Y');
